// The cover page of a saved report: picture, title, accent rule, serial
// number line and device name, the text block about a third of the way
// down the space below the picture.
#pragma once
#include <string>

#include "reports/ucSetupReportRenderBase.h"

namespace zuv {

class TSetupReportCoverRenderer : public TSetupReportBandRendererBase {
 public:
  using TSetupReportBandRendererBase::TSetupReportBandRendererBase;

  static constexpr double kBandTop = 62;

  TReportBand CoverBand(const std::string& ATitle, const std::string& ASubtitle, const std::string& AMetaText,
                        const std::string& AHeroSvgResourceName);
  // Lays the cover out and outputs it once.
  void RenderCoverPage(const std::string& ATitle, const std::string& ASubtitle, const std::string& AMetaText,
                       const std::string& AHeroSvgResourceName);
};

// The SVG text of a picture of the program; empty for an unknown name.
std::string_view SetupReportSvgResource(const std::string& name);

}  // namespace zuv
