/*
 * Turns a filled report document and a template into a list of finished pages. LayoutSetupReport
 * copies the template, fits its header and footer to this document, and lets a cover renderer and
 * a section renderer write into one shared page engine. Only when all content is placed does it go
 * back over the pages and add the frame, because the page count is not known earlier. The frame's
 * boxes pass through the section renderer's SetBoxText, so frame text is broken into lines by the
 * same code as body text.
 */
#include "reports/ucSetupReportRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "reports/ucSetupReportCoverRenderer.h"
#include "reports/ucSetupReportSectionRenderer.h"
#include "reports/ucSetupReportTheme.h"

namespace zuv {

std::function<std::string()> SetupReportTemplateFolderProc = [] { return GetAppDataFolder(); };
// Empty until something assigns it; calling it before that throws std::bad_function_call.
std::function<std::unique_ptr<ISetupReportPdfRenderer>()> SetupReportRendererFactory;

namespace {

constexpr double kPxPerMm = 3.78;
constexpr double kHeaderHeight = 36;
constexpr double kFooterHeight = 26;
constexpr double kTopMarginMm = 12;
constexpr double kBottomMarginMm = 10;

// Does nothing for a null box, so the results of find can be passed straight in when a template
// lacks a box.
void Place(TReportTemplateBox* b, double l, double t, double w, double h) {
  if (b == nullptr) return;
  b->left = l;
  b->top = t;
  b->width = w;
  b->height = h;
}

void Font(TReportTemplateBox* b, bool bold) {
  if (b == nullptr) return;
  b->font = TReportFont{"Arial", 9, bold, false};
  b->color = kRcGrey;
}

// The header and footer as every page shows them: the named boxes get the
// document's texts, their places and fonts; the template's other boxes
// stay as they are.
void PreparePageFrame(TReportTemplate& t, const TSetupReportDocument& doc, double CW) {
  TReportTemplateBand& h = t.header;
  TReportTemplateBand& f = t.footer;
  auto* title = h.find("HeaderTitleMemo");
  auto* meta = h.find("HeaderMetaMemo");
  auto* hrule = h.find("HeaderRuleMemo");
  auto* bg = h.find("HeaderBgMemo");
  auto* frule = f.find("FooterRuleMemo");
  auto* state = f.find("FooterStateMemo");
  auto* page = f.find("FooterPageMemo");
  // Only the page box takes page fields; the others print their text as it stands.
  for (auto* b : {title, meta, hrule, frule, state})
    if (b != nullptr) b->fields = false;
  if (page != nullptr) page->fields = true;
  if (title != nullptr) title->text = doc.ReportTitle;
  if (meta != nullptr) {
    meta->text = SerialNumberText(doc);
    meta->visible = !doc.SerialNumber.empty();
  }
  if (state != nullptr) {
    state->text = doc.FooterText;
    Font(state, false);
  }
  h.height = kHeaderHeight;
  f.height = kFooterHeight;
  f.firstPage = true;
  if (bg != nullptr) {
    bg->fill = kRcWhite;
    bg->frame = 0;
    Place(bg, 0, 0, CW + 40, 36);
  }
  // The title gets what the 220 wide meta box and a gap of 16 leave over. With CW = 700, W is 464:
  // the title spans 20 to 484 and the meta box 500 to 720, which is the content's right edge.
  const double W = std::max(CW - 236, 220.0);
  Font(title, true);
  Place(title, 20, 7, W, 16);
  Font(meta, false);
  Place(meta, W + 36, 7, 220, 16);
  if (meta != nullptr) meta->align = srtaRight;
  if (hrule != nullptr) {
    hrule->fill = kRcGrey;
    Place(hrule, 20, 30, CW, 1);
  }
  double L = 20, F = CW;
  if (frule != nullptr) {
    frule->fill = kRcGrey;
    Place(frule, 20, 0, CW, 1);
    L = std::round(frule->left);
    F = std::round(frule->width);
  }
  // The page box takes the last 120 of the rule's width, and the state text stops 12 before it.
  // With L = 20 and F = 700 the state text ends at 588 and the page box runs from 600 to 720.
  Place(state, L, 5, std::max(F - 132, 220.0), 16);
  if (page != nullptr) {
    Font(page, false);
    Place(page, L + F - 120, 5, 120, 16);
    page->gapX = 0;
    page->align = srtaRight;
    page->wrap = false;
  }
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since it would then be found at every
// position.
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
    s.replace(p, what.size(), with);
  return s;
}

void AddFrameBoxes(TSetupReportBandRendererBase& r, const TReportTemplateBand& band, double top, std::size_t page,
                   std::size_t pages, TReportPage& out) {
  for (const auto& b : band.boxes) {
    if (!b.visible) continue;
    TReportBox box;
    box.left = b.left;
    box.top = top + b.top;
    box.width = b.width;
    box.height = b.height;
    box.font = b.font;
    box.color = b.color;
    box.fill = b.fill;
    box.frameColor = b.frameColor;
    box.frame = b.frame;
    box.frameWidth = b.frameWidth;
    box.align = b.align;
    box.valign = b.valign;
    box.gapX = b.gapX;
    box.gapY = b.gapY;
    std::string text = b.text;
    // Page numbers start at 1: for page index 1 of 3, "{page} / {pages}" becomes "2 / 3". The
    // closing brace keeps "{page}" from matching inside "{pages}".
    if (b.fields) {
      // Two tokens and nothing else: no text of a template is evaluated.
      text = ReplaceAll(ReplaceAll(text, "{page}", std::to_string(page + 1)), "{pages}", std::to_string(pages));
    }
    r.SetBoxText(box, text, b.width - 2 * b.gapX, b.wrap);
    if (box.lines.empty() && box.fill == kReportColorNone && box.frame == 0) continue;
    out.boxes.push_back(std::move(box));
  }
}

}  // namespace

std::string SerialNumberText(const TSetupReportDocument& doc) {
  if (doc.SerialNumber.empty()) return "";
  return std::string(LoadLangString(rsSerialNumber)) + " " + doc.SerialNumber;
}

TReportDisplayList LayoutSetupReport(const TSetupReportDocument& doc, const TReportTemplate& tmpl,
                                     TSetupReportOutputMode mode, ITextMeasurer& measurer) {
  TReportDisplayList out;
  out.paperWidthMm = tmpl.paperWidthMm;
  out.paperHeightMm = tmpl.paperHeightMm;
  out.marginLeftMm = tmpl.marginLeftMm;
  out.marginRightMm = tmpl.marginRightMm;
  out.marginTopMm = kTopMarginMm;
  out.marginBottomMm = kBottomMarginMm;
  // Pixels of the area inside the margins: A4 with side margins of 12 mm gives (210 - 24) * 3.78 =
  // 703.08, rounded to 703. The height uses the fixed top and bottom margins, not the template's
  // own.
  const double PCW = std::round((tmpl.paperWidthMm - tmpl.marginLeftMm - tmpl.marginRightMm) * kPxPerMm);
  const double PCH = std::round((tmpl.paperHeightMm - kTopMarginMm - kBottomMarginMm) * kPxPerMm);

  TReportTemplate frame = tmpl;
  TReportPageEngine engine(PCH, kHeaderHeight, kFooterHeight, mode == sromPreview);
  TSetupReportCoverRenderer cover(measurer);
  TSetupReportSectionRenderer sections(measurer);
  cover.Attach(&engine, &doc, PCW, PCH);
  sections.Attach(&engine, &doc, PCW, PCH);
  PreparePageFrame(frame, doc, sections.ContentWidth());

  // The first visible section with the report-information layout is drawn ahead of the others; a
  // later one of the same layout takes its normal place in the loop below.
  const TSetupReportSection* info = nullptr;
  for (const auto& s : doc.Sections()) {
    if (s->IsVisible(srrtExport) && s->LayoutKind == srslReportInfo) {
      info = s.get();
      break;
    }
  }
  if (mode == sromExport) {
    cover.RenderCoverPage(doc.ReportTitle, doc.DeviceDisplayName, SerialNumberText(doc), doc.CoverHeroSvgResourceName);
    // The section body is drawn on the current page, which at this point is still the cover.
    if (info != nullptr) engine.NewPage();
  }
  if (info != nullptr) sections.RenderSectionBodyOnCurrentPage(*info);
  for (const auto& s : doc.Sections()) {
    if (s.get() == info || !s->IsVisible(srrtExport)) continue;
    sections.RenderSection(*s);
  }

  // Second pass over the pages: the frame, now that the count is known.
  std::vector<TReportPage>& pages = engine.Pages();
  for (std::size_t k = 0; k < pages.size(); ++k) {
    TReportPage framed;
    if (engine.HeaderOnPage(k)) AddFrameBoxes(sections, frame.header, 0, k, pages.size(), framed);
    AddFrameBoxes(sections, frame.footer, PCH - kFooterHeight, k, pages.size(), framed);
    framed.pictures = std::move(pages[k].pictures);
    for (auto& b : pages[k].boxes) framed.boxes.push_back(std::move(b));
    pages[k] = std::move(framed);
  }
  out.pages = std::move(pages);
  return out;
}


TReportTemplate LoadDocumentTemplate(const TSetupReportDocument& doc) {
  return LoadReportTemplate(doc.TemplateName, SetupReportTemplateFolderProc());
}

}  // namespace zuv
