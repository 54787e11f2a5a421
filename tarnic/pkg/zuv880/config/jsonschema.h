// A JSON Schema (draft 2020-12) validator for the keywords our settings
// schema uses: type, enum, const, properties, patternProperties,
// additionalProperties, required, min/maxProperties, items, min/maxItems,
// uniqueItems, contains with min/maxContains, min/maxLength, pattern,
// minimum, maximum, exclusiveMinimum, exclusiveMaximum, allOf, anyOf,
// oneOf, not, if/then/else and local $ref into $defs. Annotations ($schema,
// $id, title, description, $comment) are accepted and ignored; any other
// keyword fails the compile, so the schema can never rely on one that is
// silently skipped. No format assertions.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"
#include "tarnic/pkg/zuv880/timefmt.h"

namespace tarnic::zuv880::config {

class JsonSchema {
 public:
  ~JsonSchema();
  JsonSchema(JsonSchema&&) noexcept;
  static Result<std::unique_ptr<JsonSchema>> Compile(const Json& doc);
  // Nothing, or an error listing every failure with its place in the
  // document ("/device/name").
  Error Validate(const Json& instance) const;
  // The failures as a list (empty when the document is valid).
  std::vector<std::string> Failures(const Json& instance) const;

  struct Impl;

 private:
  explicit JsonSchema(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnic::zuv880::config
