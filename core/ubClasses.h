// Family-independent roots of the device layer: the settings-model root, the
// abstract part bases a controller creates through its class references, and
// the class-reference type itself.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/ubMessages.h"
#include "core/utOrder.h"
#include "platform/MessageTarget.h"

namespace zuv {

// Root of the objects that owning lists keep and that model items are
// serialised through (the families' channels, tasks, limits, views).
class TObject {
 public:
  virtual ~TObject() = default;
  // Runs once the object is fully constructed (see CreateObject), so parts
  // created through virtual class-reference getters get the final class.
  virtual void AfterConstruction() {}
};

// Objects whose parts come from virtual getters create them after the
// constructor has finished, when virtual calls reach the final class.
template <class T>
void RunAfterConstruction(T& obj) {
  if constexpr (requires { obj.AfterConstruction(); }) obj.AfterConstruction();
}

// Constructs an object and completes it (parts created by class reference).
template <class T, class... Args>
std::unique_ptr<T> CreateObject(Args&&... args) {
  auto p = std::make_unique<T>(std::forward<Args>(args)...);
  RunAfterConstruction(*p);
  return p;
}

// A class reference: which class to instantiate, and a way to compare an
// object's class with it. `of<T>()` names class T; `create` builds and
// completes an instance of it.
template <class Base, class... Args>
class TClassRef {
 public:
  using Factory = std::unique_ptr<Base> (*)(Args...);

  TClassRef() = default;

  template <class T>
  static TClassRef of() {
    return TClassRef(&typeid(T), [](Args... a) -> std::unique_ptr<Base> {
      auto p = std::make_unique<T>(a...);
      RunAfterConstruction(*p);
      return p;
    });
  }

  std::unique_ptr<Base> create(Args... a) const {
    if (!FFactory) return nullptr;
    return FFactory(a...);
  }
  // True when `obj` is exactly of this class (not of a descendant).
  template <class Obj>
  bool isClassOf(const Obj& obj) const {
    return FType != nullptr && typeid(obj) == *FType;
  }
  const std::type_info* type() const { return FType; }
  explicit operator bool() const { return FFactory != nullptr; }
  bool operator==(const TClassRef& o) const {
    if (FType == nullptr || o.FType == nullptr) return FType == o.FType;
    return *FType == *o.FType;
  }

 private:
  TClassRef(const std::type_info* t, Factory f) : FType(t), FFactory(f) {}
  const std::type_info* FType = nullptr;
  Factory FFactory = nullptr;
};

// ---- identity and recording state of every settings model ---------------

// Device class code, firmware version and PC-interface version; version
// words carry the major number in the high byte.
struct TZuvID {
  std::uint16_t MCLASS = 0;
  std::uint16_t VER = 0;
  std::uint16_t VER_PC = 0;
  bool operator==(const TZuvID&) const = default;
};

enum TRecordingStatus : std::uint8_t {
  rsKnown = 0,
  rsUnknown = 1,
  rsChangeUnconfirmed = 2,  // a start or stop went out; its outcome is not known
};

class TBaseZUV : public TObject {
 public:
  TBaseZUV() = default;
  TBaseZUV(const TBaseZUV&) = delete;
  TBaseZUV& operator=(const TBaseZUV&) = delete;

  TZuvID ID;
  std::uint32_t SN = 0;
  TRecordingStatus RecordingStatus = rsKnown;

  bool RecordStateUnknown() const { return RecordingStatus != rsKnown; }
  // False makes the state known; True marks a known state unknown but keeps
  // an unconfirmed change as it is.
  void setRecordStateUnknown(bool value);

  virtual std::unique_ptr<TBaseZUV> createCopy() const;
  virtual void copyFrom(const TBaseZUV& source);
  virtual bool isKnownVersion(std::uint16_t mclass, std::uint16_t ver_pc) const;
  virtual double calculatePredictionTime(int typePrediction, int& ErrorCode) const;
  virtual bool getRecordActive() const;
  virtual bool hasRecordInfo() const;
  virtual bool hasCfgTime() const;
  virtual bool hasCfgTime2() const;
  virtual bool hasPIN() const;
  virtual bool hasKE() const;
  virtual bool hasBLE() const;
  virtual bool hasWLAN() const;
  virtual bool hasSDCard() const;
  virtual std::string getZUVCFGTime() const;
};

using TZuvRef = TClassRef<TBaseZUV>;

// ---- abstract part bases --------------------------------------------------

class TBaseController;
class TBaseThread;

class TBaseGUI : public TObject {};

class TBaseTask : public TObject {
 public:
  explicit TBaseTask(TBaseController* controller) : FController(controller) {}
  // True when the order succeeded; the base knows no order.
  virtual bool Execute(TOrder order);

 protected:
  TBaseController* FController;
};

class TBaseTransfer : public TObject {
 public:
  // The worker whose terminate request the transport polls (may be null).
  void setThread(TBaseThread* thread) { FThread = thread; }
  TBaseThread* getThread() const { return FThread; }

 protected:
  TBaseThread* FThread = nullptr;
};

class TBaseCommand : public TObject {
 public:
  void setTransfer(TBaseTransfer* transfer) { FTransfer = transfer; }
  TBaseTransfer* getTransfer() const { return FTransfer; }

 protected:
  TBaseTransfer* FTransfer = nullptr;
};

class TBasePage : public TObject {
 public:
  explicit TBasePage(TBaseController* controller) : FController(controller) {}
  virtual void readData(std::uint32_t pageNo);

 protected:
  TBaseController* FController;
};

class TBaseFileReader : public TObject {
 public:
  explicit TBaseFileReader(TBaseController* controller) : FController(controller) {}

 protected:
  TBaseController* FController;
};

// The sink of read-out values (time in nanoseconds since 2000-01-01 UTC);
// the data-file writer implements it, the base drops everything.
class TBaseFileWriter : public TObject {
 public:
  explicit TBaseFileWriter(TBaseController* controller) : FController(controller) {}
  virtual void AddChannel(int ID, const std::string& sName, const std::string& sUnit);
  virtual void UpdateChannel(int ID, const std::string& sName, const std::string& sUnit);
  virtual void SaveValue(int ID, std::int64_t time, float value);
  virtual void StartSave(const std::string& sPath);
  virtual void AbortSave();
  virtual void FinishSave();

 protected:
  TBaseController* FController;
};

// An owning list of objects (the recordings found in a logger's memory).
class TBaseRecordInfoList : public TObject {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(std::unique_ptr<TObject> item) { FItems.push_back(std::move(item)); }
  void Delete(int index);
  void Clear() { FItems.clear(); }
  // Index outside the list: std::out_of_range.
  TObject* at(int index) const;

 protected:
  std::vector<std::unique_ptr<TObject>> FItems;
};

using TGUIRef = TClassRef<TBaseGUI>;
using TTaskRef = TClassRef<TBaseTask, TBaseController*>;
using TCommandRef = TClassRef<TBaseCommand>;
using TTransferRef = TClassRef<TBaseTransfer>;
using TRecordInfoListRef = TClassRef<TBaseRecordInfoList>;
using TFileReaderRef = TClassRef<TBaseFileReader, TBaseController*>;
using TFileWriterRef = TClassRef<TBaseFileWriter, TBaseController*>;
using TPageRef = TClassRef<TBasePage, TBaseController*>;

// ---- running work on the GUI thread --------------------------------------

// The GUI layer installs one at start-up (a queued event to the GUI thread);
// tests install one that they pump themselves. Queue never runs `fn` in the
// calling thread.
class TGuiInvoker {
 public:
  virtual ~TGuiInvoker() = default;
  virtual void Queue(std::function<void()> fn) = 0;
};

void SetGuiInvoker(TGuiInvoker* invoker);
TGuiInvoker* GuiInvoker();

// Millisecond tick count and sleep, replaceable so tests run on their own
// clock. Null restores the real ones.
void SetTickCountProc(std::function<std::uint64_t()> proc);
std::uint64_t GetTickCount64();
void SetSleepProc(std::function<void(int ms)> proc);
void SleepMs(int ms);

// ---- the worker thread base ------------------------------------------------

// One worker of one order. The controller that starts it owns it and joins
// it before it frees anything the worker uses; a worker never frees itself.
class TBaseThread : public TObject {
 public:
  explicit TBaseThread(TBaseController* controller) : FController(controller) {}
  ~TBaseThread() override;

  // Stores the four values (the main window answers the order) and starts
  // the thread. A thread that cannot be created raises EZuv(tecTHREAD_CREATE).
  void startThread(int controllerID, TOrder order, WindowHandle hMainWindow, WindowHandle hProgressWindow);

  // Asks the worker to stop; the transport and the steps poll isTerminated.
  void Terminate();
  bool isTerminated() const { return FTerminated.load(); }
  // Waits for the thread's end (no-op when it never ran or was joined).
  void WaitFor();
  bool Started() const { return FThread.joinable() || FFinished.load(); }
  bool Finished() const { return FFinished.load(); }

  TOrder Order() const { return FOrder; }
  int ControllerID() const { return FControllerID; }
  WindowHandle RespondWindow() const { return FRespondWindow; }
  WindowHandle ProgressWindow() const { return FProgressWindow; }
  TBaseController* Controller() const { return FController; }

  // Which launch of its controller this worker belongs to.
  std::uint32_t OrderSeq = 0;

  // Why the order failed, when the exception that ended it gave a text of
  // its own; empty when it carried only a code or the order succeeded.
  // Written by the worker before its finish message, read once it ended.
  const std::string& FailureReason() const { return FFailureReason; }

  // Runs `fn` on the GUI thread while this worker waits. False when it did
  // not run: no GUI invoker, or the worker was asked to terminate before the
  // GUI thread got to it (then it never runs). Exceptions of `fn` are
  // raised here.
  bool Synchronize(const std::function<void()>& fn);

 protected:
  virtual void Execute() = 0;

  WindowHandle FRespondWindow = 0;
  WindowHandle FProgressWindow = 0;
  int FControllerID = 0;
  TOrder FOrder = orderReadInitialInfo;
  TBaseController* FController;
  std::string FFailureReason;

 private:
  void run();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::mutex FWakeMutex;
  std::condition_variable FWakeCv;
};

// ---- order requests and configurations ------------------------------------

// The settings copy an order applies (reference counted).
class IOrderConfiguration {
 public:
  virtual ~IOrderConfiguration() = default;
  virtual TBaseZUV* GetSettings() const = 0;
};

class TOrderConfiguration : public IOrderConfiguration {
 public:
  // Keeps its own copy of `Settings`.
  explicit TOrderConfiguration(const TBaseZUV& Settings) : FSettings(Settings.createCopy()) {}
  TBaseZUV* GetSettings() const override { return FSettings.get(); }

 protected:
  std::unique_ptr<TBaseZUV> FSettings;
};

using TOrderConfigurationPtr = std::shared_ptr<IOrderConfiguration>;

struct TOrderRequest {
  TOrder Order = orderReadInitialInfo;
  WindowHandle Handle = 0;
  TOrderConfigurationPtr Configuration;  // compared by identity

  bool operator==(const TOrderRequest& o) const {
    return Order == o.Order && Handle == o.Handle && Configuration == o.Configuration;
  }
};

struct TOrderRequestHash {
  std::size_t operator()(const TOrderRequest& r) const {
    // Order * 31 + low 32 bits of the handle, wrapping in 32 bits.
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(r.Order) * 31u +
                                      static_cast<std::uint32_t>(r.Handle & 0xFFFFFFFFu));
  }
};

// The respond window's order-completion hook.
using TOrderCompletion = std::function<void(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                            std::uint16_t Param)>;

// ---- the controller base ---------------------------------------------------

// Family-independent order machinery of one logger: one order at a time,
// further requests queued, duplicates dropped. All of it runs on the GUI
// thread; a worker touches only the work copy and the objects its task uses.
class TBaseController : public TObject {
 public:
  explicit TBaseController(bool VirtualCont);
  ~TBaseController() override;
  // Creates the parts through the class-reference getters.
  void AfterConstruction() override;

  // True when the order was launched now; False when refused or queued.
  virtual bool startOrder(TOrder order, WindowHandle aRespondWindow, TOrderConfigurationPtr Configuration = nullptr);
  virtual void cancelOrder();
  virtual void startNextOrder();
  // Called by the respond window's handler of the finish message (or by the
  // controller itself when that window is gone). False when ignored.
  bool CompleteOrder(TOrder Order, TZuvMessage Response, std::uint16_t Param,
                     const TOrderCompletion& OnCompletion = nullptr);
  bool finishOrder();
  bool HasPendingWork() const;
  bool isOrderExecuting() const { return FOrderActive; }
  // The failure reason of the order that finished last (its worker's
  // FailureReason); what a completion hook shows besides the code.
  const std::string& OrderFailureReason() const { return FOrderFailureReason; }
  // A change to the current or setup model that the worker could not hand to
  // the GUI thread while it ran (it was being stopped): run once the worker
  // has ended, in the order given, before anything sees the order's finish.
  void deferModelChange(std::function<void()> change) { FDeferredModelChanges.push_back(std::move(change)); }
  bool hasDeferredModelChanges() const { return !FDeferredModelChanges.empty(); }

  virtual void showStatus(int index, const std::string& text) = 0;
  virtual void addDebugText(const std::string& text) = 0;
  virtual void addDebugText(const std::vector<std::string>& lines) = 0;
  virtual void showDebugText(const std::string& text) = 0;
  virtual bool isRecordRunning(const TBaseZUV& model) const;
  virtual std::string getDisplayName() const;
  virtual std::string getDeviceName() const;

  virtual TGUIRef getREF_GUI() const;
  virtual TTaskRef getREF_Task() const;
  virtual TCommandRef getREF_CMD() const;
  virtual TTransferRef getREF_Transfer() const;
  virtual TZuvRef getREF_ZUV() const;
  virtual TRecordInfoListRef getREF_RecordInfoList() const;
  virtual TFileReaderRef getREF_FileReader() const;
  virtual TFileWriterRef getREF_FileWriter() const;

  // The caption a worker handed over: returned once, then "" until the
  // worker sets a new one. A worker's text is stored only when the previous
  // one has been read. Guarded by a lock (worker and GUI thread both use it).
  std::string ThreadText();
  void setThreadText(const std::string& text);

  // Binds the transfer to the running worker and lets the family hand over
  // its link (connectTransfer). Called by the task around every step.
  void openTransfer();
  virtual void closeTransfer();

  // Queued requests, oldest first (for inspection).
  const std::deque<TOrderRequest>& OrderQueue() const { return FOrderQueue; }
  int CancelledOrderCount() const { return FCancelledOrderCount; }

  TBaseGUI* GUIObject() const { return FGUI.get(); }
  TBaseTask* Task() const { return FTask.get(); }
  TBaseZUV* ZUV() const { return FZuv.get(); }
  TBaseZUV* ZUVWorkBase() const { return FZuvWork.get(); }
  TBaseZUV* ZUVSetupBase() const { return FZuvSetup.get(); }
  TBaseCommand* CMDBase() const { return FCMD.get(); }
  TBaseTransfer* TransferBase() const { return FTransfer.get(); }
  TBaseRecordInfoList* RecordInfoListBase() const { return FRecordInfoList.get(); }
  TBaseFileReader* FileReader() const { return FFileReader.get(); }
  TBaseFileWriter* FileWriter() const { return FFileWriter.get(); }
  std::vector<std::string>& ReadoutFileList() { return FReadoutFileList; }
  void setReadoutFileList(const std::vector<std::string>& l) { FReadoutFileList = l; }
  TOrderConfigurationPtr OrderConfiguration() const { return FOrderConfiguration; }
  TBaseThread* ThreadBase() const { return FThread; }
  TOrder ActiveOrder() const { return FOrder; }
  WindowHandle RespondWindow() const { return FRespondWindow; }
  int ControllerID() const { return FControllerID; }
  void setControllerID(int id) { FControllerID = id; }
  bool IsVirtual() const { return FIsVirtual; }

  bool Selected = false;
  bool RTSelected = false;
  bool RecordSelected = false;

 protected:
  // Every override that launches the order sets handled and calls the
  // inherited one; the base raises EZuv(tecORDER_UNKNOWN) when unhandled.
  virtual void launchOrder(TOrder order, bool& handled);
  virtual void orderFinished(TOrder order);
  // The family hands its open link to the transfer object here.
  virtual void connectTransfer(TBaseThread* thread);

  // Takes ownership of a created worker and starts it as the running one.
  // On failure the worker is freed and the exception passes on.
  void startWorker(std::unique_ptr<TBaseThread> worker, WindowHandle progressWindow);
  // Asks the running worker to stop and waits for it. Derived controllers
  // whose own members a worker uses call it first in their destructor.
  void StopWorkers();
  // Marks every queued request as cancelled: each is answered as refused.
  void cancelQueuedOrders();
  // The finish of an order whose respond window is gone: the worker hands
  // it here (through the GUI invoker) so the controller never stays busy.
  void queueSelfCompletion(std::uint32_t orderSeq, TOrder order, TZuvMessage kind, std::uint16_t value);

  std::unique_ptr<TBaseGUI> FGUI;
  std::unique_ptr<TBaseTask> FTask;
  std::unique_ptr<TBaseZUV> FZuv, FZuvWork, FZuvSetup;
  std::unique_ptr<TBaseCommand> FCMD;
  std::unique_ptr<TBaseTransfer> FTransfer;

  bool FOrderActive = false;
  TOrderConfigurationPtr FOrderConfiguration;
  bool FCancelPending = false;

  std::unique_ptr<TBaseRecordInfoList> FRecordInfoList;
  std::unique_ptr<TBaseFileReader> FFileReader;
  std::unique_ptr<TBaseFileWriter> FFileWriter;
  std::vector<std::string> FReadoutFileList;

  bool FIsVirtual;
  std::deque<TOrderRequest> FOrderQueue;
  std::unordered_set<TOrderRequest, TOrderRequestHash> FOrderSet;
  int FCancelledOrderCount = 0;
  int FCompletionDepth = 0;
  int FControllerID = 0;
  WindowHandle FRespondWindow = 0;
  TBaseThread* FThread = nullptr;  // the running worker (owned by FWorker)
  TOrder FOrder = orderReadInitialInfo;

  std::unique_ptr<TBaseThread> FWorker;  // owns the worker until the order finished
  std::string FOrderFailureReason;
  std::uint32_t FOrderSeq = 0;           // counts launched orders

 private:
  friend class TZuvThread;
  void enqueue(const TOrderRequest& r);
  void joinWorker();

  // Written by the worker only, read after it was joined.
  std::vector<std::function<void()>> FDeferredModelChanges;
  std::mutex FThreadTextMutex;
  std::string FThreadText;
  bool FThreadTextTaken = true;
  // Expires with the controller; queued self-completions test it first.
  std::shared_ptr<TBaseController*> FAlive;
};

}  // namespace zuv
