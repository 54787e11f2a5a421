/*
 * Compiles a JSON schema into a flat table of nodes once, then checks documents against that table
 * as often as needed. Compile walks the schema depth first, gives each place it visits an index
 * and follows local references to the same table, so nodes point to one another by number.
 * Validate and Failures start at node 0 and descend through schema and document together. The same
 * walk runs in two modes: without an error list it stops at the first failure, with one it goes on
 * and collects messages. After Compile the table is only read, and each regex search allocates its
 * own scratch data.
 */
#include "tarnic/pkg/zuv880/config/jsonschema.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

namespace tarnic::zuv880::config {

namespace {

// One bit per JSON type, so a list such as ["string", "null"] becomes the mask 33 and a type test
// is a single AND. The bit order must stay in step with the name table in Names.
enum TypeBit : unsigned {
  kNull = 1, kBoolean = 2, kObject = 4, kArray = 8, kNumber = 16, kString = 32, kInteger = 64,
};

// One compiled ECMA-style pattern; "$" matches only at the very end.
class Regex {
 public:
  // On success the returned object owns the compiled code and frees it in its destructor. On
  // failure the error carries the pattern and PCRE2's own message. Nodes hold the result through
  // shared_ptr, so moving a Node never touches the raw pointer.
  static Result<std::shared_ptr<Regex>> Compile(const std::string& p) {
    int code = 0;
    PCRE2_SIZE off = 0;
    // The length is passed explicitly, so a pattern may hold a zero byte. PCRE2_UTF makes "." and
    // character classes work on code points, not on bytes.
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                   PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NO_UTF_CHECK, &code, &off, nullptr);
    if (!re) {
      PCRE2_UCHAR buf[256];
      pcre2_get_error_message(code, buf, sizeof buf);
      return Error::New(fmt::format("pattern {}: {}", p, reinterpret_cast<const char*>(buf)));
    }
    // The result is ignored on purpose: where JIT is not available, pcre2_match runs the same code
    // in its interpreter.
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    // The constructor is private, so std::make_shared could not call it.
    auto r = std::shared_ptr<Regex>(new Regex(re, p));
    return r;
  }
  ~Regex() { pcre2_code_free(re_); }
  // Search anywhere in the text, as the schema rules say.
  bool Search(const std::string& s) const {
    // Match data of its own per call: one compiled schema serves every
    // thread.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re_, nullptr);
    const int rc = pcre2_match(re_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md, nullptr);
    pcre2_match_data_free(md);
    // A match gives zero or more; no match and match errors are both negative, and both answer
    // false here.
    return rc >= 0;
  }
  const std::string& text() const { return text_; }

 private:
  Regex(pcre2_code* re, std::string t) : re_(re), text_(std::move(t)) {}
  pcre2_code* re_;
  std::string text_;
};

// One compiled schema object. Child schemas are indexes into Impl::nodes, not pointers, because
// that vector grows during the compile and because a schema may refer back to itself. An index of
// -1 means that the keyword is absent.
struct Node {
  // For the schemas true and false; check then reads nothing else from the node.
  bool isBool = false, boolValue = true;
  // Mask of TypeBit values; 0 means no type keyword, so every type passes.
  unsigned types = 0;
  std::vector<std::pair<std::string, int>> properties;
  std::vector<std::pair<std::shared_ptr<Regex>, int>> patternProperties;
  int additional = -1;
  std::vector<std::string> required;
  // Optional, because 0 is a real limit: maxItems 0 allows just the empty list, while an unset
  // maxItems allows any length.
  std::optional<std::size_t> maxProperties, minProperties, maxItems, minItems, maxLength, minLength, minContains,
      maxContains;
  std::optional<double> minimum, maximum, exclusiveMinimum, exclusiveMaximum;
  // Kept apart from enumValues so that an empty enum still counts as present and refuses every
  // value.
  bool hasEnum = false;
  std::vector<Json> enumValues;
  std::optional<Json> constValue;
  std::vector<int> allOf, anyOf, oneOf;
  int notNode = -1, ifNode = -1, thenNode = -1, elseNode = -1;
  int items = -1, contains = -1;
  bool uniqueItems = false;
  std::shared_ptr<Regex> pattern;
  int ref = -1;
};

// Counts characters the way the length keywords need them. UTF-8 continuation bytes have the form
// 10xxxxxx and are skipped, so "é" (bytes C3 A9) counts as 1.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Decides by value, not by how the number was written: 1.0 is an integer, 1.5 is not. The finite
// test is needed because floor(infinity) equals infinity.
bool IsInteger(const Json& j) {
  if (j.is_number_integer() || j.is_number_unsigned()) return true;
  if (!j.is_number_float()) return false;
  const double d = j.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

// Whole numbers get both number bits: 2.0 gives 80 (16 + 64), 2.5 gives 16. The mask for type
// "integer" is 64, so it takes the first and refuses the second.
unsigned TypeOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return kNull;
    case Json::value_t::boolean: return kBoolean;
    case Json::value_t::object: return kObject;
    case Json::value_t::array: return kArray;
    case Json::value_t::string: return kString;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return IsInteger(j) ? (kNumber | kInteger) : kNumber;
    default: return 0;
  }
}

std::string TypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    default: return IsInteger(j) ? "integer" : "number";
  }
}

// Turns a mask into words for a message. Bit i belongs to n[i], so a mask of 33 gives "null or
// string". Type "number" is stored with both number bits and therefore reads "number or integer".
std::string Names(unsigned t) {
  static const char* n[] = {"null", "boolean", "object", "array", "number", "string", "integer"};
  std::string s;
  for (int i = 0; i < 7; ++i)
    if (t & (1u << i)) s += (s.empty() ? "" : " or ") + std::string(n[i]);
  return s;
}

// Numbers compare by value (1 equals 1.0), everything else as JSON.
bool JsonEqual(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // Two integers are compared as integers, since doubles would merge large neighbours:
    // 9007199254740992 and 9007199254740993 become the same double. A mixed pair falls through to
    // the comparison as doubles.
    if ((a.is_number_integer() || a.is_number_unsigned()) && (b.is_number_integer() || b.is_number_unsigned()))
      return a == b;
    return a.get<double>() == b.get<double>();
  }
  // Signed and unsigned integers have different type tags, but they were settled above and never
  // reach this line.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!JsonEqual(a[i], b[i])) return false;
    return true;
  }
  // Equal sizes plus every key of a found in b is enough, as keys are unique within an object. The
  // order of the keys does not matter.
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto o = b.find(it.key());
      if (o == b.end() || !JsonEqual(*it, *o)) return false;
    }
    return true;
  }
  return a == b;
}

// The replace handler keeps dump from throwing on text that is not valid UTF-8, so a bad value can
// still be quoted in its own failure message.
std::string Shown(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Escapes a key as one JSON Pointer step, so a slash inside a key is not read as a separator:
// "a/b~c" becomes "a~1b~0c". Working in a single pass keeps the new "~" characters from being
// escaped again.
std::string Escape(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

// The place of a value in the document, rendered only for a failure.
struct Place {
  // Each level points to the one above it, which lives in the stack frame of the calling check. A
  // Place must therefore not outlive that call; error messages keep the rendered string instead.
  const Place* parent = nullptr;
  const std::string* key = nullptr;
  std::size_t index = 0;
  // Builds the path from the root down by recursion. A key wins over the index, and a Place with
  // neither key nor parent is the root and renders as an empty string. Key "ports" with index 2
  // below it gives "/ports/2".
  std::string Render() const {
    std::string tail;
    if (key) tail = "/" + Escape(*key);
    else if (parent) tail = "/" + std::to_string(index);
    return (parent ? parent->Render() : std::string()) + tail;
  }
};

struct JsonSchema::Impl {
  // Entry 0 is the root schema, because compile adds a node before it visits any children.
  std::vector<Node> nodes;
  // An own copy of the schema, in which resolve looks up the targets of references. It must stay
  // unchanged while compile runs, since compile holds references into it.
  Json doc;
  // Maps the JSON Pointer of each schema place to its node. It keeps a place from being compiled
  // twice and lets references form cycles.
  std::map<std::string, int> byPointer;

  Result<int> compile(const Json& s, const std::string& ptr);
  Result<int> resolve(const std::string& ref);
  // errs == nullptr: only the answer is wanted.
  bool check(int n, const Json& v, const Place& at, std::vector<std::string>* errs) const;
};

// Turns a local reference into a node index, compiling the target if the walk has not reached it
// yet. "#/$defs/port" becomes the pointer "/$defs/port", and "#" alone gives the empty pointer,
// which is the root.
Result<int> JsonSchema::Impl::resolve(const std::string& ref) {
  if (ref.rfind("#", 0) != 0) return Error::New(fmt::format("$ref {}: only references inside the schema", ref));
  const std::string ptr = ref.substr(1);
  if (auto it = byPointer.find(ptr); it != byPointer.end()) return it->second;
  const Json* target = nullptr;
  // Both a malformed pointer, such as the "port" left from "#port", and a path that does not exist
  // throw here; both become the same error.
  try {
    target = &doc.at(Json::json_pointer(ptr));
  } catch (const std::exception&) {
    return Error::New(fmt::format("$ref {}: no such place in the schema", ref));
  }
  return compile(*target, ptr);
}

Result<int> JsonSchema::Impl::compile(const Json& s, const std::string& ptr) {
  // A reference may have compiled this place before the walk arrives. If property a refers to
  // "#/properties/b", then b gets its node there and the later visit just returns the same index.
  if (auto it = byPointer.find(ptr); it != byPointer.end()) return it->second;
  const int idx = static_cast<int>(nodes.size());
  nodes.emplace_back();
  // Registered before any child is compiled: a reference back to this place finds the index at
  // once, where it would otherwise recurse without end. The node is still a placeholder then,
  // which is enough, as compile needs just its number.
  byPointer[ptr] = idx;
  if (s.is_boolean()) {
    nodes[idx].isBool = true;
    nodes[idx].boolValue = s.get<bool>();
    return idx;
  }
  if (!s.is_object()) return Error::New(fmt::format("{}: a schema must be an object or a boolean", ptr));
  // Filled locally and stored at the end. A reference into nodes would dangle as soon as a nested
  // compile makes the vector grow.
  Node n;
  auto sub = [&](const Json& v, const std::string& p) -> Result<int> { return compile(v, p); };
  // Goes by value, so 3 and 3.0 are both accepted while 2.5, -1 and "3" are refused.
  auto count = [&](const Json& v, const std::string& k) -> Result<std::size_t> {
    if (!IsInteger(v) || v.get<double>() < 0) return Error::New(fmt::format("{}/{}: expected a count", ptr, k));
    return static_cast<std::size_t>(v.get<double>());
  };
  auto number = [&](const Json& v, const std::string& k) -> Result<double> {
    if (!v.is_number()) return Error::New(fmt::format("{}/{}: expected a number", ptr, k));
    return v.get<double>();
  };
  // Compiles each member under its own pointer, such as "/allOf/0", so references can name it. An
  // Error tests true when it holds a failure, a Result when it holds a value; the two kinds of
  // test in this function are therefore opposite.
  auto list = [&](const Json& v, const std::string& k, std::vector<int>& out) -> Error {
    if (!v.is_array() || v.empty()) return Error::New(fmt::format("{}/{}: expected a list of schemas", ptr, k));
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto r = sub(v[i], fmt::format("{}/{}/{}", ptr, k, i));
      if (!r) return r.err;
      out.push_back(r.value);
    }
    return {};
  };
  // "number" carries both bits for the sake of the message text; the kNumber bit alone would
  // already accept whole numbers, since TypeOf sets it for them too.
  static const std::map<std::string, unsigned> typeBits = {
      {"null", kNull}, {"boolean", kBoolean}, {"object", kObject}, {"array", kArray},
      {"number", kNumber | kInteger}, {"string", kString}, {"integer", kInteger}};
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = *it;
    const std::string here = ptr + "/" + Escape(k);
    // These keywords put no limit on a value. Schemas under $defs are compiled when a $ref leads
    // to them, so a mistake in a definition that nothing refers to is not reported.
    if (k == "$schema" || k == "$id" || k == "title" || k == "description" || k == "$comment" || k == "$defs" ||
        k == "default" || k == "examples") {
      continue;
    } else if (k == "type") {
      auto add = [&](const Json& t) -> Error {
        if (!t.is_string() || !typeBits.count(t.get<std::string>())) return Error::New(here + ": unknown type");
        n.types |= typeBits.at(t.get<std::string>());
        return {};
      };
      if (v.is_array()) {
        for (const auto& t : v)
          if (Error e = add(t)) return e;
      } else if (Error e = add(v)) {
        return e;
      }
    } else if (k == "properties" || k == "patternProperties") {
      if (!v.is_object()) return Error::New(here + ": expected an object");
      for (auto p = v.begin(); p != v.end(); ++p) {
        // The child's pointer uses the escaped key, so it is spelled like the pointer in a
        // reference and both find the same entry in byPointer.
        auto r = sub(*p, here + "/" + Escape(p.key()));
        if (!r) return r.err;
        if (k == "properties") {
          n.properties.emplace_back(p.key(), r.value);
        } else {
          auto re = Regex::Compile(p.key());
          if (!re) return re.err;
          n.patternProperties.emplace_back(re.value, r.value);
        }
      }
    } else if (k == "additionalProperties" || k == "items" || k == "not" || k == "if" || k == "then" ||
               k == "else" || k == "contains") {
      auto r = sub(v, here);
      if (!r) return r.err;
      // The keyword picks the field that receives the index. The last arm stands for "contains",
      // so a keyword added to the condition above needs an arm of its own here.
      int& slot = k == "additionalProperties" ? n.additional
                  : k == "items"              ? n.items
                  : k == "not"                ? n.notNode
                  : k == "if"                 ? n.ifNode
                  : k == "then"               ? n.thenNode
                  : k == "else"               ? n.elseNode
                                              : n.contains;
      slot = r.value;
    } else if (k == "required") {
      if (!v.is_array()) return Error::New(here + ": expected a list of names");
      for (const auto& x : v) {
        if (!x.is_string()) return Error::New(here + ": expected a list of names");
        n.required.push_back(x.get<std::string>());
      }
    } else if (k == "maxProperties" || k == "minProperties" || k == "maxItems" || k == "minItems" ||
               k == "maxLength" || k == "minLength" || k == "minContains" || k == "maxContains") {
      auto c = count(v, k);
      if (!c) return c.err;
      // As above, the last arm takes what is left, here maxContains.
      auto& slot = k == "maxProperties" ? n.maxProperties
                   : k == "minProperties" ? n.minProperties
                   : k == "maxItems"      ? n.maxItems
                   : k == "minItems"      ? n.minItems
                   : k == "maxLength"     ? n.maxLength
                   : k == "minLength"     ? n.minLength
                   : k == "minContains"   ? n.minContains
                                          : n.maxContains;
      slot = c.value;
    } else if (k == "minimum" || k == "maximum" || k == "exclusiveMinimum" || k == "exclusiveMaximum") {
      auto d = number(v, k);
      if (!d) return d.err;
      auto& slot = k == "minimum" ? n.minimum : k == "maximum" ? n.maximum : k == "exclusiveMinimum" ? n.exclusiveMinimum
                                                                                                  : n.exclusiveMaximum;
      slot = d.value;
    } else if (k == "enum") {
      if (!v.is_array()) return Error::New(here + ": expected a list");
      n.hasEnum = true;
      for (const auto& x : v) n.enumValues.push_back(x);
    } else if (k == "const") {
      n.constValue = v;
    } else if (k == "allOf" || k == "anyOf" || k == "oneOf") {
      if (Error e = list(v, k, k == "allOf" ? n.allOf : k == "anyOf" ? n.anyOf : n.oneOf)) return e;
    } else if (k == "uniqueItems") {
      if (!v.is_boolean()) return Error::New(here + ": expected true or false");
      n.uniqueItems = v.get<bool>();
    } else if (k == "pattern") {
      if (!v.is_string()) return Error::New(here + ": expected a text");
      auto re = Regex::Compile(v.get<std::string>());
      if (!re) return re.err;
      n.pattern = re.value;
    } else if (k == "$ref") {
      if (!v.is_string()) return Error::New(here + ": expected a text");
      auto r = resolve(v.get<std::string>());
      if (!r) return r.err;
      n.ref = r.value;
    } else {
      // Failing here makes a misspelt keyword visible at startup of the schema's use, in Compile,
      // and not as a rule that silently never applies.
      return Error::New(fmt::format("{}: keyword {} is not supported", ptr.empty() ? "/" : ptr, k));
    }
  }
  // From here on the index handed out earlier leads to the full node. When compile fails before
  // this point, the error travels up to JsonSchema::Compile, which drops the whole table with its
  // placeholder.
  nodes[idx] = std::move(n);
  return idx;
}

// Applies node ni to the value v and calls itself for child schemas. Calls whose failures are
// failures of the document pass errs on; calls that merely ask a question (contains, anyOf, oneOf,
// not, if) pass nullptr, so a form that does not fit leaves no messages behind.
bool JsonSchema::Impl::check(int ni, const Json& v, const Place& at, std::vector<std::string>* errs) const {
  const Node& n = nodes[static_cast<std::size_t>(ni)];
  bool ok = true;
  // A failure ends a quiet check at once; only a listing check builds its
  // message and the place.
#define fail(msg)                                      \
  do {                                                 \
    ok = false;                                        \
    if (!errs) return false;                           \
    const std::string where_ = at.Render();            \
    errs->push_back(fmt::format("at {}: {}", where_.empty() ? "/" : where_, msg)); \
  } while (0)
  // Stops early when only the answer is wanted.
#define ZUV_STOP_IF_QUIET \
  if (!ok && !errs) return false
  if (n.isBool) {
    if (!n.boolValue) fail("no value is allowed here");
    return ok;
  }
  // The keywords next to $ref still apply, so a listing check goes on after a failed target.
  if (n.ref >= 0 && !check(n.ref, v, at, errs)) {
    ok = false;
    ZUV_STOP_IF_QUIET;
  }
  const unsigned t = TypeOf(v);
  // One shared bit is enough. For the value 5 the mask is 80, which meets "number" (80) as well as
  // "integer" (64).
  if (n.types && !(n.types & t)) {
    fail(fmt::format("expected {}, got {}", Names(n.types), TypeName(v)));
    return ok;  // the other keywords would only repeat the mismatch
  }
  if (n.hasEnum) {
    bool found = false;
    for (const auto& e : n.enumValues)
      if (JsonEqual(e, v)) found = true;
    if (!found) {
      std::string list;
      for (const auto& e : n.enumValues) list += (list.empty() ? "" : ", ") + Shown(e);
      fail(fmt::format("{} is not one of {}", Shown(v), list));
    }
    ZUV_STOP_IF_QUIET;
  }
  if (n.constValue && !JsonEqual(*n.constValue, v)) fail(fmt::format("{} is not {}", Shown(v), Shown(*n.constValue)));
  ZUV_STOP_IF_QUIET;
  // The number, text, object and array limits apply to values of their own type alone: a minimum
  // says nothing about a string, which passes unless type forbids it.
  if (v.is_number()) {
    const double d = v.get<double>();
    if (n.minimum && d < *n.minimum) fail(fmt::format("{} is less than {}", Shown(v), *n.minimum));
    if (n.maximum && d > *n.maximum) fail(fmt::format("{} is greater than {}", Shown(v), *n.maximum));
    // The bound itself is refused: with exclusiveMinimum 0 the value 0 fails and 0.1 passes, while
    // a plain minimum 0 accepts both.
    if (n.exclusiveMinimum && d <= *n.exclusiveMinimum)
      fail(fmt::format("{} is not greater than {}", Shown(v), *n.exclusiveMinimum));
    if (n.exclusiveMaximum && d >= *n.exclusiveMaximum)
      fail(fmt::format("{} is not less than {}", Shown(v), *n.exclusiveMaximum));
    ZUV_STOP_IF_QUIET;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // The text is scanned just when a length limit exists. Both limits are inclusive, so maxLength
    // 3 accepts three characters.
    if (n.maxLength || n.minLength) {
      const std::size_t len = CodePoints(s);
      if (n.maxLength && len > *n.maxLength) fail(fmt::format("text longer than {} characters", *n.maxLength));
      if (n.minLength && len < *n.minLength) fail(fmt::format("text shorter than {} characters", *n.minLength));
    }
    if (n.pattern && !n.pattern->Search(s)) fail(fmt::format("{} does not match {}", Shown(v), n.pattern->text()));
    ZUV_STOP_IF_QUIET;
  }
  if (v.is_object()) {
    for (const auto& r : n.required)
      if (!v.contains(r)) fail(fmt::format("missing property \"{}\"", r));
    if (n.maxProperties && v.size() > *n.maxProperties)
      fail(fmt::format("more than {} properties", *n.maxProperties));
    if (n.minProperties && v.size() < *n.minProperties)
      fail(fmt::format("fewer than {} properties", *n.minProperties));
    ZUV_STOP_IF_QUIET;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      const Place child{&at, &key, 0};
      // A key must satisfy its entry in properties and each pattern it matches;
      // additionalProperties is for keys that neither of them claimed. With properties "name" and
      // pattern "^x-", the key "x-a" goes to the pattern and "size" to additionalProperties.
      bool matched = false;
      for (const auto& [name, sn] : n.properties) {
        if (name != key) continue;
        matched = true;
        if (!check(sn, *it, child, errs)) ok = false;
      }
      for (const auto& [re, sn] : n.patternProperties) {
        if (!re->Search(key)) continue;
        matched = true;
        if (!check(sn, *it, child, errs)) ok = false;
      }
      if (!matched && n.additional >= 0) {
        // A plain false is handled here to name the unknown key at the place of its object.
        // Descending would give the vaguer "no value is allowed here" at the child.
        const Node& a = nodes[static_cast<std::size_t>(n.additional)];
        if (a.isBool && !a.boolValue) {
          fail(fmt::format("unknown property \"{}\"", key));
        } else if (!check(n.additional, *it, child, errs)) {
          ok = false;
        }
      }
      ZUV_STOP_IF_QUIET;
    }
  }
  if (v.is_array()) {
    if (n.maxItems && v.size() > *n.maxItems) fail(fmt::format("more than {} items", *n.maxItems));
    if (n.minItems && v.size() < *n.minItems) fail(fmt::format("fewer than {} items", *n.minItems));
    // Compares each pair once, so the cost grows with the square of the length. JsonEqual decides,
    // which makes [1, 1.0] a duplicate.
    if (n.uniqueItems) {
      for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t k = i + 1; k < v.size(); ++k)
          if (JsonEqual(v[i], v[k])) {
            fail(fmt::format("items {} and {} are equal", i, k));
            // Ends both loops, so one duplicate pair is reported even if there are more.
            i = k = v.size();
          }
    }
    ZUV_STOP_IF_QUIET;
    if (n.items >= 0)
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (!check(n.items, v[i], Place{&at, nullptr, i}, errs)) ok = false;
        ZUV_STOP_IF_QUIET;
      }
    // Counts the items that fit. With contains asking for integers, [1, "a", 2] gives 2 hits.
    // minContains and maxContains are read here alone and have no effect without contains.
    if (n.contains >= 0) {
      std::size_t hits = 0;
      for (const auto& x : v)
        if (check(n.contains, x, at, nullptr)) ++hits;
      // Without minContains at least one item must fit; an explicit 0 accepts a list with no hit,
      // even an empty one.
      const std::size_t lo = n.minContains.value_or(1);
      if (hits < lo) fail(fmt::format("fewer than {} matching items", lo));
      if (n.maxContains && hits > *n.maxContains) fail(fmt::format("more than {} matching items", *n.maxContains));
      ZUV_STOP_IF_QUIET;
    }
  }
  // Every member must hold, so their failures belong to the document and go into the same list.
  for (int s : n.allOf) {
    if (!check(s, v, at, errs)) ok = false;
    ZUV_STOP_IF_QUIET;
  }
  if (!n.anyOf.empty()) {
    bool any = false;
    for (int s : n.anyOf)
      if (check(s, v, at, nullptr)) any = true;
    if (!any) fail("matches none of the allowed forms");
    ZUV_STOP_IF_QUIET;
  }
  if (!n.oneOf.empty()) {
    // Needs the full count, because a second hit is as wrong as none.
    std::size_t hits = 0;
    for (int s : n.oneOf)
      if (check(s, v, at, nullptr)) ++hits;
    if (hits != 1) fail(hits == 0 ? "matches none of the allowed forms" : "matches more than one of the allowed forms");
    ZUV_STOP_IF_QUIET;
  }
  if (n.notNode >= 0 && check(n.notNode, v, at, nullptr)) fail("matches a form that is not allowed");
  ZUV_STOP_IF_QUIET;
  if (n.ifNode >= 0) {
    // The condition is a question and its failure is no error; it just selects the branch. Only
    // the chosen branch can fail the value, and a missing one passes. Without if, then and else
    // are compiled but not applied.
    const bool cond = check(n.ifNode, v, at, nullptr);
    const int branch = cond ? n.thenNode : n.elseNode;
    if (branch >= 0 && !check(branch, v, at, errs)) ok = false;
  }
#undef ZUV_STOP_IF_QUIET
#undef fail
  return ok;
}

JsonSchema::JsonSchema(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete; in the header unique_ptr would have to delete a type it
// cannot see.
JsonSchema::~JsonSchema() = default;
// Leaves the source without an Impl, so Validate and Failures must not be called on a moved-from
// object.
JsonSchema::JsonSchema(JsonSchema&&) noexcept = default;

Result<std::unique_ptr<JsonSchema>> JsonSchema::Compile(const Json& doc) {
  auto impl = std::make_unique<Impl>();
  impl->doc = doc;
  // Compiles the stored copy under the empty pointer, which makes the root node 0 and lets "#"
  // find it.
  auto r = impl->compile(impl->doc, "");
  if (!r) return r.err.Wrap("schema: ");
  return std::unique_ptr<JsonSchema>(new JsonSchema(std::move(impl)));
}

std::vector<std::string> JsonSchema::Failures(const Json& instance) const {
  std::vector<std::string> errs;
  // An empty Place is the root; its failures are shown as "at /".
  impl_->check(0, instance, Place{}, &errs);
  return errs;
}

Error JsonSchema::Validate(const Json& instance) const {
  // The quiet pass comes first, so a valid document builds no messages or paths. Just a refused
  // one is walked a second time to list what is wrong.
  if (impl_->check(0, instance, Place{}, nullptr)) return {};
  const auto errs = Failures(instance);
  std::string s;
  for (const auto& e : errs) s += (s.empty() ? "" : "; ") + e;
  return Error::New(s.empty() ? "document does not follow the schema" : s);
}

}  // namespace tarnic::zuv880::config
