// A stand-in for the command-line tool in the bridge tests. It takes the
// tool's command line; the value of --port names a script file whose lines
// say what to do, one step per line:
//   noconnect          do not connect to the event socket (first line only)
//   connect            connect now (done before the first step otherwise)
//   line <text>        write <text> and a line feed to the event socket
//   raw <text>         write <text> without line feed; \n and \r in it
//                      stand for line feed and carriage return
//   argv               write an output event whose value is our argv
//   stdin              write an output event whose value is standard input
//   out <text>         write <text> to standard output
//   sleep <ms>         pause
//   ignoreterm         ignore SIGTERM
//   exit <code>        end with that code
// A step written "@<word> <step>" runs only when <word> is one of our
// arguments (so one script can answer several sub-commands).
// After the last step it ends with exit code 0.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

int g_fd = -1;

void Connect(const std::string& path) {
  if (g_fd >= 0) return;
  g_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(g_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    _exit(3);
  }
}

void Send(const std::string& s) {
  if (g_fd < 0) return;
  if (send(g_fd, s.data(), s.size(), MSG_NOSIGNAL) < 0) _exit(4);
}

std::string Output(const nlohmann::json& v) {
  return nlohmann::json{{"type", "output"}, {"data", {{"kind", "value"}, {"value", v}}}}.dump() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, pipe;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = argv[i + 1];
    if (std::string(argv[i]) == "--stdout-pipe") pipe = argv[i + 1];
  }
  std::ifstream in(port);
  std::vector<std::string> steps;
  for (std::string l; std::getline(in, l);) steps.push_back(l);
  if (steps.empty() || steps[0] != "noconnect") Connect(pipe);
  for (std::string s : steps) {
    if (!s.empty() && s[0] == '@') {
      const auto sp0 = s.find(' ');
      const std::string word = s.substr(1, sp0 - 1);
      bool have = false;
      for (int i = 1; i < argc; ++i) have = have || word == argv[i];
      if (!have || sp0 == std::string::npos) continue;
      s = s.substr(sp0 + 1);
    }
    const auto sp = s.find(' ');
    const std::string cmd = s.substr(0, sp);
    const std::string arg = sp == std::string::npos ? "" : s.substr(sp + 1);
    if (cmd == "connect") Connect(pipe);
    else if (cmd == "line") Send(arg + "\n");
    else if (cmd == "raw") {
      std::string t;
      for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '\\' && i + 1 < arg.size() && (arg[i + 1] == 'n' || arg[i + 1] == 'r')) {
          t += arg[++i] == 'n' ? '\n' : '\r';
        } else {
          t += arg[i];
        }
      }
      Send(t);
    }
    else if (cmd == "argv") Send(Output(std::vector<std::string>(argv, argv + argc)));
    else if (cmd == "stdin") {
      std::stringstream ss;
      ss << std::cin.rdbuf();
      Send(Output(ss.str()));
    } else if (cmd == "out") std::cout << arg << std::flush;
    else if (cmd == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    else if (cmd == "ignoreterm") signal(SIGTERM, SIG_IGN);
    else if (cmd == "exit") return std::stoi(arg);
  }
  return 0;
}
