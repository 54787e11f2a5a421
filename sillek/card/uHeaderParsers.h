// Fill a model from the configuration snapshot in a recording's first
// cluster. Each parser throws std::bad_cast when the model object is not of
// its family's class.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUV.h"

namespace sillek {

void ParseHeaderZUV610(const TCardClusterInfo& info, std::span<const std::uint8_t> cluster, TZUV& zuv);
void ParseHeaderZUV610C(const TCardClusterInfo& info, std::span<const std::uint8_t> cluster, TZUV& zuv);
void ParseHeaderZUV64(const TCardClusterInfo& info, std::span<const std::uint8_t> cluster, TZUV& zuv);
void ParseHeaderZUV710(const TCardClusterInfo& info, std::span<const std::uint8_t> cluster, TZUV& zuv);

// Texts of the snapshots: n bytes taken as characters 0 to 255 (written as
// UTF-8), without leading and trailing blanks and control characters.
std::string SnapshotText(std::span<const std::uint8_t> cluster, std::size_t offset, std::size_t n);

}  // namespace sillek
