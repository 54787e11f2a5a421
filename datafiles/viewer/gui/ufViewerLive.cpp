// Live mode of the Viewer view: its start, refresh, values and exports.
#include "datafiles/viewer/gui/ufViewer.h"

namespace zuv::datafiles {

void TViewViewer::InitializeRT() {}
bool TViewViewer::InitializingRealtime() const { return FViewerBusyMode == vbmRealtimeInit; }
void TViewViewer::CreateRealtimeSeries(TZuvViewerSensor& sensor, const std::string& title) {
  (void)title;
  CreateFileSeries(sensor, QString());
}
void TViewViewer::WMRealtimeValues(WParam, LParam) {}
void TViewViewer::RealtimeRefreshClick() {}
void TViewViewer::RealtimeActiveClick() {}
void TViewViewer::RealtimeIntervalChange(int) {}
void TViewViewer::RealtimeExportZuvrecClick() {}
void TViewViewer::RealtimeOverlayCancel(TViewerBusyMode) {}
void TViewViewer::RealtimeRefreshOnce() {}
void TViewViewer::ExportRealtimeTable(TZuvExportFormat) {}
void TViewViewer::CancelRealtimeRefreshAll() {}
void TViewViewer::RestoreRealtimeRefresh() {}
void TViewViewer::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) {
  TBaseViewerView::orderCompleted(Controller, Order, Response, Param);
}

}  // namespace zuv::datafiles
