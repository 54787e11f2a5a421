// The output target of --stdout-pipe. The desktop program hands Tarnic the
// path of a Unix stream socket it listens on (Tarnic connects and only
// writes) or of an existing FIFO. A path naming a regular file is opened
// without creating it and truncated, so no bytes of an older stream stay
// behind the new one.
#pragma once
#include <memory>
#include <string>

#include "tarnic/internal/reporter/output.h"

namespace tarnic::npipe {

Result<std::unique_ptr<reporter::Output>> OpenNamedPipe(const std::string& path);

}  // namespace tarnic::npipe
