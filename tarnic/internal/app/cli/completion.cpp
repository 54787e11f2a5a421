// Shell completion scripts generated from the command tree: a bash function
// that walks the words typed so far through the tree and offers the
// sub-commands (or, after a "-", the flags) of the command reached. The zsh
// script runs the same function through zsh's bash completion layer.
#include <map>
#include <set>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/settings.h"

namespace tarnic::cli {

namespace {

// What the script needs to know about one command. The entries of valuedFlags are also in flags;
// they mark the flags whose next word is a value and not a command.
struct NodeInfo {
  std::string path;  // names joined by blanks; "" for the root
  std::vector<std::string> subNames;
  std::vector<std::string> flags;
  std::vector<std::string> valuedFlags;
};

// An empty group is how CLI11 hides a command, so hidden ones are not offered.
bool Shown(CLI::App* a) { return !a->get_group().empty(); }

// Adds the visible named options of one command to n. A name already in seen is skipped, so with
// the nearest command added first, its version decides whether the flag takes a value.
void AddOptions(CLI::App* a, NodeInfo& n, std::set<std::string>& seen) {
  for (const CLI::Option* o : a->get_options()) {
    if (o->get_group().empty() || !o->nonpositional()) continue;
    // CLI11 gives plain flags a type size of 0; anything else expects a value.
    const bool valued = o->get_type_size() != 0;
    std::vector<std::string> names;
    for (const auto& l : o->get_lnames()) names.push_back("--" + l);
    for (const auto& s : o->get_snames()) names.push_back("-" + s);
    for (const auto& nm : names) {
      if (!seen.insert(nm).second) continue;
      n.flags.push_back(nm);
      if (valued) n.valuedFlags.push_back(nm);
    }
  }
}

// Visits the tree depth first, filling out with one node per shown command and steps with the
// moves between them. The chain is passed by value, so siblings don't see each other's entries.
void Walk(CLI::App* a, const std::string& path, std::vector<CLI::App*> chain, std::vector<NodeInfo>& out,
          std::vector<std::pair<std::string, std::string>>& steps) {
  chain.push_back(a);
  NodeInfo n;
  n.path = path;
  std::set<std::string> seen;
  // Inherited flags count at every level: the node's own first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AddOptions(*it, n, seen);
  std::vector<CLI::App*> subs;
  // With a filter, get_subcommands lists the defined sub-commands; without one it would list just
  // those parsed on this command line.
  for (CLI::App* s : a->get_subcommands([](CLI::App*) { return true; }))
    if (Shown(s)) subs.push_back(s);
  for (CLI::App* s : subs) {
    n.subNames.push_back(s->get_name());
    const std::string child = path.empty() ? s->get_name() : path + " " + s->get_name();
    // A step maps "node/word" to the next node: "settings/edit" leads to "settings edit", and from
    // the root "/list" leads to "list". An alias leads to the same node, so "/ls" also ends at
    // "list".
    steps.emplace_back(path + "/" + s->get_name(), child);
    for (const auto& al : s->get_aliases()) steps.emplace_back(path + "/" + al, child);
  }
  out.push_back(n);
  for (CLI::App* s : subs) Walk(s, path.empty() ? s->get_name() : path + " " + s->get_name(), chain, out, steps);
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// Lines with shell braces are appended as plain text; only those with filled-in values go through
// fmt::format, where a literal brace would have to be doubled.
std::string BashFunction(CLI::App& root) {
  std::vector<NodeInfo> nodes;
  std::vector<std::pair<std::string, std::string>> steps;
  Walk(&root, "", {}, nodes, steps);
  std::string s;
  s += "_tarnic_completion() {\n";
  s += "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" node=\"\" word i skip=0 valued words\n";
  // Starts at 1 to pass over the program name and stops before the word under the cursor, which is
  // still being typed.
  s += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  s += "    word=\"${COMP_WORDS[i]}\"\n";
  s += "    if ((skip)); then skip=0; continue; fi\n";
  s += "    case \"$node\" in\n";
  // The list of valued flags is looked up before the word is judged, as it depends on the node
  // reached so far. The blanks around it let the script match whole names, so "--port" is not
  // found inside "--port-x".
  for (const auto& n : nodes) s += fmt::format("      \"{}\") valued=\" {} \" ;;\n", n.path, Join(n.valuedFlags));
  s += "    esac\n";
  s += "    case \"$word\" in\n";
  s += "      --*=*) continue ;;\n";
  // After "edit --http-port", skip makes the loop pass over "9000". The "--http-port=9000" form is
  // caught one line earlier, since it carries its value.
  s += "      -*) [[ \"$valued\" == *\" $word \"* ]] && skip=1; continue ;;\n";
  s += "    esac\n";
  s += "    case \"$node/$word\" in\n";
  for (const auto& [from, to] : steps) s += fmt::format("      \"{}\") node=\"{}\" ;;\n", from, to);
  s += "    esac\n";
  s += "  done\n";
  s += "  if [[ \"$cur\" == -* ]]; then\n";
  s += "    case \"$node\" in\n";
  for (const auto& n : nodes) s += fmt::format("      \"{}\") words=\"{}\" ;;\n", n.path, Join(n.flags));
  s += "    esac\n";
  s += "  else\n";
  s += "    case \"$node\" in\n";
  for (const auto& n : nodes)
    if (!n.subNames.empty()) s += fmt::format("      \"{}\") words=\"{}\" ;;\n", n.path, Join(n.subNames));
  s += "    esac\n";
  s += "  fi\n";
  s += "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n";
  s += "}\n";
  return s;
}

struct ShellArgs {
  std::string shell;
};

}  // namespace

Result<std::string> CompletionScript(CLI::App& root, const std::string& shell) {
  const std::string fn = BashFunction(root);
  if (shell == "bash") {
    return "# bash completion for Tarnic: source it, or put it into the bash-completion folder.\n" + fn +
           "complete -o default -F _tarnic_completion Tarnic tarnic\n";
  }
  if (shell == "zsh") {
    // The #compdef tag has to be the first line for zsh to pick the file up, and bashcompinit must
    // run before the complete call, which it defines.
    return "#compdef Tarnic tarnic\n"
           "# zsh completion for Tarnic, through zsh's bash completion layer.\n"
           "autoload -U +X bashcompinit && bashcompinit\n" +
           fn + "complete -o default -F _tarnic_completion Tarnic tarnic\n";
  }
  return Error::New(fmt::format("unsupported shell: {} (allowed: bash, zsh)", shell));
}

void RegisterCompletionCommand(Tree& t) {
  CLI::App* g = t.Add(&t.root(), "completion", "Generate the autocompletion script for the given shell");
  for (const char* shell : {"bash", "zsh"}) {
    CLI::App* c = t.Add(g, shell, fmt::format("Generate the autocompletion script for {}", shell));
    const std::string name = shell;
    // The script is built when the command runs, not here, so commands registered later are
    // covered too.
    t.SetHandler(c, [name](const Context&, Cmd& cmd) -> Error {
      auto script = CompletionScript(cmd.tree().root(), name);
      if (!script) return script.err.WithExitCode(1);
      return cmd.Print(script.value);
    });
  }
}

}  // namespace tarnic::cli
