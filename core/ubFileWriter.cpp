#include "core/ubFileWriter.h"

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"

namespace zuv {

TFileChannel* TFileChannelList::GetChannel(int ID) const {
  for (const auto& c : FItems) {
    if (c->ID == ID) return c.get();
  }
  return nullptr;
}

void TFileChannelList::Add(int ID, const std::string& sName, const std::string& sUnit) {
  FItems.push_back(std::make_unique<TFileChannel>(ID, sName, sUnit));
}

TFileWriter::TFileWriter(TBaseController* controller)
    : TBaseFileWriter(controller), FZIP(std::make_unique<TZuvZipWriteFile>()) {}

TFileWriter::~TFileWriter() = default;  // an open file is dropped with FZIP

void TFileWriter::StartSave(const std::string& sPath) {
  FPath = sPath.empty() ? sPath : AddPathDelimiter(sPath);
  FFileChannelList.Clear();
}

void TFileWriter::AddChannel(int ID, const std::string& sName, const std::string& sUnit) {
  if (FFileChannelList.GetChannel(ID) == nullptr) FFileChannelList.Add(ID, sName, sUnit);
}

void TFileWriter::UpdateChannel(int ID, const std::string& sName, const std::string& sUnit) {
  if (TFileChannel* c = FFileChannelList.GetChannel(ID)) {
    c->sName = sName;
    c->sUnit = sUnit;
  } else {
    FFileChannelList.Add(ID, sName, sUnit);
  }
}

void TFileWriter::Open(std::int64_t time) {
  const std::uint32_t sn = (FController != nullptr && FController->ZUV() != nullptr) ? FController->ZUV()->SN : 0;
  const std::string name = GetStampedFileName("SN", sn, "", NanosecondsToDateTime(time));
  // The name is only a first choice: the rename at the end never replaces
  // a file, it moves on to _1, _2, ... when a name got taken meanwhile.
  FZIP->SetKeepExisting(true);
  FZIP->OpenFile(GetUniqueFileName(FPath + name, ".zuvrec"));
  FOpened = true;
}

void TFileWriter::SaveValue(int ID, std::int64_t time, float value) {
  if (!FOpened) Open(time);
  TZuvZipChannel* c = FZIP->GetChannel(ID);
  if (c == nullptr) c = FZIP->AddChannel(ID);
  c->AddValue(time, value);
}

void TFileWriter::FinishSave() {
  if (!FOpened) return;
  FOpened = false;  // whatever happens below, this file is done with
  const std::string sn =
      (FController != nullptr && FController->ZUV() != nullptr) ? std::to_string(FController->ZUV()->SN) : "0";
  for (std::size_t i = 0; i < FZIP->ChannelCount(); ++i) {
    TZuvZipChannel* c = FZIP->Channel(i);
    if (const TFileChannel* label = FFileChannelList.GetChannel(c->ID)) {
      c->SetName(label->sName);
      c->SetUnit(label->sUnit);
      c->SetZuvName(FController != nullptr ? FController->getDeviceName() : "");
      c->SetZuvModel(FController != nullptr ? FController->getDisplayName() : "");
      c->SetZuvSN(sn);
    } else {
      c->SetName("CH" + std::to_string(c->ID));
    }
  }
  FZIP->CloseFile();  // on failure nothing stays and the error passes on
  if (FController != nullptr) FController->ReadoutFileList().push_back(FZIP->FileName());
}

void TFileWriter::AbortSave() {
  if (!FOpened) return;
  FOpened = false;
  FZIP = std::make_unique<TZuvZipWriteFile>();  // the old one removes its temporary files
}

}  // namespace zuv
