// The colours of Dovrane's windows, in one place: the drawn pictures, the
// style sheets of the ribbon, the backstage, the welcome page and the tiles.
#pragma once
#include <QColor>
#include <QRgb>
#include <QString>

namespace zuv::gui::theme {

// A colour of the theme, opaque.
struct TThemeColor {
  QRgb rgb;
  QColor color() const { return QColor::fromRgb(rgb); }
  // "#rrggbb", for style sheets and label markup.
  QString css() const { return color().name(); }
};

inline constexpr TThemeColor White{0xffffff};
inline constexpr TThemeColor Black{0x000000};

// The blue of the brand: the Menu button, the backstage menu, the view
// and command pictures.
inline constexpr TThemeColor Brand{0x1f5fbf};
inline constexpr TThemeColor BrandSelected{0x174a96};  // the chosen backstage sheet
inline constexpr TThemeColor Title{0x1f3f7f};          // the welcome title and the splash
inline constexpr TThemeColor Link{0x0033cc};

// The ribbon.
inline constexpr TThemeColor RibbonBackground{0xf3f3f3};
inline constexpr TThemeColor RibbonGroupBorder{0xd8d8d8};
inline constexpr TThemeColor Border{0xd0d0d0};  // the ribbon's edge and the tile's

// Texts of lesser weight.
inline constexpr TThemeColor DimText{0x606060};  // group captions, the lock picture
inline constexpr TThemeColor NoteText{0x808080};
inline constexpr TThemeColor SecondaryText{0x555555};
inline constexpr TThemeColor SplashText{0x404040};

// The report preview's ground, and the Setup view's notice of changes
// that are still to be applied.
inline constexpr TThemeColor PreviewBackground{0x808080};
inline constexpr TThemeColor ChangesNoticeBackground{0xfff4ce};
inline constexpr TThemeColor ChangesNoticeText{0x5a4500};

// The welcome page's notice of a new version.
inline constexpr TThemeColor NoticeBackground{0xeef4ff};
inline constexpr TThemeColor NoticeBorder{0x9bb7e8};

// The logger tile.
inline constexpr TThemeColor TileBackground{0xf0f0f0};
inline constexpr TThemeColor TileAccent{0x106ebe};  // the divider, the tick box, the progress bar's end
inline constexpr TThemeColor ProgressBorder{0xa0a0a0};
inline constexpr TThemeColor ProgressStart{0x5aa0e6};
inline constexpr TThemeColor RecordActive{0x309048};
inline constexpr TThemeColor RecordInactive{0x727272};
inline constexpr TThemeColor RecordArmed{0xedae03};
inline constexpr TThemeColor Unsupported{0xff0000};  // the main line of a logger that cannot be used

}  // namespace zuv::gui::theme
