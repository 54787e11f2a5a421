// The record walk and record choice shared by the record commands.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/internal/reporter/reporter.h"
#include "tarnic/pkg/serialcom/link.h"
#include "tarnic/pkg/zuv880/com/flash.h"

namespace tarnic::cli {

// Pages of a recording from start to end address in a store of `storage`
// bytes, round the end of the store when the end lies before the start.
std::int32_t RecordPages(std::uint32_t start, std::uint32_t end, std::uint32_t storage);

// Walks the record list from `first`: stops on an answer without data, a
// next address of 0 or all bits set, back at the first start address, or at
// an address already asked for. More entries than a store of `storage`
// bytes has pages (0: size unknown) fail with "record list does not end".
Error GetRecordInfoList(const Context& ctx, serialcom::SerialPort& link, std::uint32_t first,
                        const std::function<void(const zuv880::com::RecordInfoRsp&)>& cb, std::uint32_t storage = 0);
// The same with a spinner, sorted by start time (record numbers count in
// this order from 1).
Result<std::vector<zuv880::com::RecordInfoRsp>> GetRecordInfoListWithUI(const Context& ctx, serialcom::SerialPort& link,
                                                                       std::uint32_t first, reporter::Reporter& rep,
                                                                       std::uint32_t storage = 0);
// The list index of a record number or id.
Result<std::size_t> ChooseRecording(const std::string& arg, const std::vector<zuv880::com::RecordInfoRsp>& list);

void RegisterRecordCommands(Tree& t);
void RegisterFlashCommands(Tree& t);

// The byte address of a flash address or sector number (negative sector
// numbers count from the end of a store of `storage` bytes).
Result<std::uint32_t> FlashAddress(std::int64_t address, bool sector, std::uint32_t storage);

}  // namespace tarnic::cli
