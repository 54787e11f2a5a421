/*
 * Lays out the report's cover as one band of absolutely placed boxes and an optional picture, then
 * hands it to FEngine. CoverBand measures the texts first, since the title's height shifts
 * everything below it. The picture area sits at the top, and the title, accent bar, meta text and
 * subtitle follow as a block in the space beneath.
 */
#include "reports/ucSetupReportCoverRenderer.h"

#include <algorithm>
#include <cmath>

#include "reports/ucSetupReportTheme.h"

namespace zuv {

namespace {

// The cover picture: a logger with its display and probe cable over a
// measurement curve, in the report's blues.
constexpr std::string_view kCoverHeroSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="354" height="103" viewBox="0 0 354 103">
  <rect x="0" y="0" width="354" height="103" fill="#FFFFFF"/>
  <path d="M0 78 L40 70 L70 74 L100 58 L130 63 L160 44 L190 52 L220 36 L250 47 L280 30 L310 38 L354 24" fill="none" stroke="#D2DFF3" stroke-width="3"/>
  <path d="M0 92 L50 86 L90 88 L140 78 L190 82 L240 70 L290 74 L354 62" fill="none" stroke="#E0E8F4" stroke-width="2"/>
  <rect x="112" y="14" width="130" height="76" rx="10" fill="#0033CC"/>
  <rect x="124" y="24" width="80" height="40" rx="4" fill="#F6F9FF"/>
  <path d="M130 54 L142 46 L152 50 L164 36 L176 42 L188 30 L198 34" fill="none" stroke="#0033CC" stroke-width="2.5"/>
  <circle cx="224" cy="36" r="8" fill="#F6F9FF"/>
  <circle cx="224" cy="60" r="6" fill="#5D6B81"/>
  <rect x="124" y="72" width="80" height="6" rx="3" fill="#D2DFF3"/>
  <path d="M242 52 C270 52 276 84 304 84 L330 84" fill="none" stroke="#1F2A3D" stroke-width="3"/>
  <rect x="328" y="78" width="20" height="12" rx="3" fill="#1F2A3D"/>
</svg>
)svg";

TReportFont Arial(double size, bool bold) { return TReportFont{"Arial", size, bold, false}; }

}  // namespace

// The result views a constant with static lifetime, so it can be kept. An empty view means the
// name is unknown, which CoverBand relies on to leave the picture out.
std::string_view SetupReportSvgResource(const std::string& name) {
  if (name == "rSVGSetupReportCoverHero") return kCoverHeroSvg;
  return {};
}

TReportBand TSetupReportCoverRenderer::CoverBand(const std::string& ATitle, const std::string& ASubtitle,
                                                 const std::string& AMetaText, const std::string& AHeroSvgResourceName) {
  const double CW = ContentWidth();
  const std::string title = ReportText(ATitle), subtitle = ReportText(ASubtitle), meta = ReportText(AMetaText);
  // The title box below must keep this font and width, or its height would no longer fit the
  // wrapped text.
  const double T = MeasureTextBoxHeight(title, CW, Arial(24, true), 0);
  // The picture takes half the width up to 330 and keeps a ratio of 0.42: a width of 500 gives 250
  // by 105, a width of 700 gives 330 by 139.
  const double PW = std::min(std::floor(CW / 2), 330.0);
  const double PH = std::min(std::round(PW * 0.42), 140.0);
  // 36 is the picture's top, so PB is its lower edge. The space stays reserved even when no
  // picture is shown.
  const double PB = 36 + PH;
  const double M = std::max(MeasureTextHeight(meta, 240, Arial(12, true)), 18.0);
  const double S = subtitle.empty() ? 0 : 18;
  const double A = std::max(PageContentHeight() - kBandTop - 26, PB + 36);
  // A third of the free height goes above the text block, but at least 36 below the picture area.
  // With PB 175, A 900, T 28, M 18 and S 18 the block needs 87, leaving 638, so Y is 175 + 212 =
  // 387. A long title can make the free height negative; the minimum then applies.
  const double Y = std::max(PB + std::floor((A - PB - (T + 3 + M + S + 20)) / 3), PB + 36);

  TReportBand band;
  TReportBox accent;
  accent.fill = kRcAccent;
  accent.left = 20;
  // The bar lies in the gap of 20 between title and meta text: 10 below the title, 3 high, 7 above
  // the meta box.
  accent.top = Y + T + 10;
  accent.width = CW;
  accent.height = 3;
  band.boxes.push_back(accent);

  TReportBox metaBox;
  metaBox.font = Arial(12, true);
  metaBox.color = kRcAccent;
  metaBox.fill = kRcWhite;
  metaBox.left = 20;
  metaBox.top = Y + T + 20;
  metaBox.width = std::min(CW, 260.0);
  metaBox.height = M;
  SetBoxText(metaBox, meta, metaBox.width, false);
  band.boxes.push_back(metaBox);

  TReportBox titleBox;
  titleBox.font = Arial(24, true);
  titleBox.color = kRcDarkText;
  titleBox.left = 20;
  titleBox.top = Y;
  titleBox.width = CW;
  titleBox.height = T;
  SetBoxText(titleBox, title, CW, true);
  band.boxes.push_back(titleBox);

  if (!subtitle.empty()) {
    TReportBox sub;
    sub.font = Arial(12, true);
    sub.color = kRcAccent;
    sub.left = 20;
    // The subtitle starts right where the meta box ends, so a longer meta text pushes it down.
    sub.top = Y + T + 20 + M;
    sub.width = 180;
    sub.height = std::max(S, 1.0);
    SetBoxText(sub, subtitle, sub.width, false);
    band.boxes.push_back(sub);
  }
  // A picture name the program does not know hides the picture.
  if (!AHeroSvgResourceName.empty() && !SetupReportSvgResource(AHeroSvgResourceName).empty()) {
    TReportPicture pic;
    pic.left = 20;
    pic.top = 36;
    pic.width = PW;
    pic.height = PH;
    pic.fill = kRcWhite;
    pic.resourceName = AHeroSvgResourceName;
    band.pictures.push_back(pic);
  }
  // The band ends 28 below the lower of picture area and text, 499 in the example above, and is
  // capped at 28 less than the page's content height.
  band.height = std::min(std::max(PB, Y + T + 20 + M + S) + 28, PageContentHeight() - 28);
  return band;
}

void TSetupReportCoverRenderer::RenderCoverPage(const std::string& ATitle, const std::string& ASubtitle,
                                                const std::string& AMetaText, const std::string& AHeroSvgResourceName) {
  FEngine->ShowBand(CoverBand(ATitle, ASubtitle, AMetaText, AHeroSvgResourceName));
}

}  // namespace zuv
