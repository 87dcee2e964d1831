// TSerialCom: one serial port, opened exclusively, with its line settings, timeouts, handshake
// lines, reads and writes, queue purges, modem lines, line errors and an event thread.
//
// Port n stands for COMn, the device /dev/ttyS(n-1); Device, when set, names any other device
// (/dev/ttyUSB0, a pseudo-terminal) in its place.
//
// The read timeouts keep their usual meaning: RxToInterval is the longest pause between two
// bytes once one came; RxToMulti × count + RxToConstant the longest whole read; with all of
// them 0 a read waits until count bytes came. AbortRead, from any thread, ends a waiting read,
// which returns what came.
//
// A device without modem lines (a pseudo-terminal) opens with the defaults; its input lines read
// as off, and only a later change of DTRState or RTSState while open raises EComStatus. What the
// system cannot do (DTR/DSR flow control, RTS toggling, 1.5 stop bits beside 6-8 data bits, a
// framing the device does not keep) raises EComState rather than being left out silently. The queue sizes are kept, not applied.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <termios.h>

namespace kv {

enum class TStopBits { sbOneStopBit, sbOneHalfStopBits, sbTwoStopBits };
enum class TParity { prNone, prOdd, prEven, prMark, prSpace };
enum class TDTRControl { dtrNone, dtrFlow };
enum class TRTSControl { rtsNone, rtsFlow, rtsDirection };

enum TComError : uint8_t { ceFrame, ceParity, ceOverrun, ceBreak };
enum TEvent : uint8_t { evRxChar, evRxFlag, evTxEmpty, evCTS, evDSR, evDCD, evBreak, evError, evRing };

// Small sets over the enumerations above.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  constexpr bool Has(E e) const { return bits_ & Bit(e); }
  constexpr void Include(E e) { bits_ |= Bit(e); }
  constexpr void Exclude(E e) { bits_ &= ~Bit(e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E e) { return 1u << unsigned(e); }
  uint32_t bits_ = 0;
};
using TComErrors = TSet<TComError>;
using TEvents = TSet<TEvent>;

class EComError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EComOpen : public EComError {
 public:
  using EComError::EComError;
};
class EComState : public EComError {
 public:
  using EComError::EComError;
};
class EComStatus : public EComError {
 public:
  using EComError::EComError;
};
class EComPurge : public EComError {
 public:
  using EComError::EComError;
};
// Read and write failures.
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What ApplySettings puts on the line: the control block and the timeouts as the component
// computes them, before they are mapped to the device.
struct TComSettings {
  int BaudRate = 0;
  bool Binary = false, ParityCheck = false, TxContinueOnXoff = false;
  bool OutxDsrFlow = false, DtrHandshake = false, DtrEnable = false;
  bool OutxCtsFlow = false, RtsHandshake = false, RtsToggle = false, RtsEnable = false;
  bool OutX = false, InX = false;
  int XonLim = 0, XoffLim = 0;
  int ByteSize = 0, ParityCode = 0, StopBitsCode = 0;
  int XonChar = 0, XoffChar = 0;
  int ReadIntervalTimeout = 0, ReadTotalTimeoutMultiplier = 0, ReadTotalTimeoutConstant = 0;
  int WriteTotalTimeoutMultiplier = 0, WriteTotalTimeoutConstant = 0;
  int RxQueueSize = 0, TxQueueSize = 0;  // kept, not applied
};

// The settings as termios flags of the device; throws EComState for what it cannot do.
void MapComSettings(const TComSettings& s, termios& t);

// Why a device could not be opened, in the user's words, from the system's error number.
std::string ComOpenReason(const std::string& device, int err);

class TSerialCom {
 public:
  using TNotify = std::function<void(TSerialCom&)>;

  TSerialCom() = default;
  ~TSerialCom();
  TSerialCom(const TSerialCom&) = delete;
  TSerialCom& operator=(const TSerialCom&) = delete;

  // Settings; a change while open applies at the next Open.
  uint8_t Port = 1;
  std::string Device;
  int BaudRate = 9600;
  int DataBits = 8;
  TParity Parity = TParity::prNone;
  TStopBits StopBits = TStopBits::sbOneStopBit;
  int RxBufSize = 2048, TxBufSize = 256;
  int RxToInterval = 0, RxToMulti = 0, RxToConstant = 0;
  int TxToMulti = 0, TxToConstant = 0;
  TDTRControl DTRControl = TDTRControl::dtrNone;
  TRTSControl RTSControl = TRTSControl::rtsNone;
  bool XONXOFFControl = false;

  // Events; the handlers run in the event thread.
  TNotify OnRxChar, OnTxEmpty, OnRxBreak, OnRI, OnCTS, OnDSR, OnDCD, OnError, OnOpen, OnClose;

  TEvents Events() const { return events_.load(); }
  void SetEvents(TEvents events);
  bool DTRState() const { return dtr_; }
  void SetDTRState(bool on);
  bool RTSState() const { return rts_; }
  void SetRTSState(bool on);
  bool TxBreak() const { return txBreak_; }
  void SetTxBreak(bool on);

  bool Connected() const { return connected_; }
  bool CTSState() const;
  bool DSRState() const;
  bool DCDState() const;
  bool RIState() const;
  TComErrors ComErrors();  // line errors since the last call; cleared by reading
  int RxQue() const;
  int TxQue() const;
  // What the last ApplySettings computed.
  const TComSettings& Settings() const { return settings_; }
  bool HasModemLines() const { return modemLines_; }
  bool EventThreadRunning() const { return thread_.joinable(); }

  void Open();
  void Close();
  int Write(const void* buffer, int count);
  int WriteString(const std::string& text);
  int Read(void* buffer, int count);
  int ReadString(std::string& text, int count);
  // Ends a read that waits, from any thread; it returns what came so far.
  void AbortRead();
  void RxPurge();
  void TxPurge();

  std::string GetPortName() const;
  // The port as the messages name it: "COM2 (/dev/ttyS1)", or the device given in its place.
  std::string PortLabel() const;

 private:
  void OpenHandle();
  void ReleaseHandle();
  bool IsHandleValid() const { return fd_ >= 0; }
  void ApplySettings();
  void SetModemLine(int line, bool on);
  int ModemStatus() const;
  void StartThread();
  void StopThread();
  void ThreadLoop();
  void ModemLoop();
  void DispatchEvents(TEvents arrived);

  int fd_ = -1;
  int wakeRead_ = -1;   // eventfd: ends a waiting read
  int wakeThread_ = -1; // eventfd: ends the event thread's wait
  bool connected_ = false;
  bool modemLines_ = false;
  bool dtr_ = true, rts_ = true, txBreak_ = false;
  std::atomic<TEvents> events_;
  TComSettings settings_;
  std::thread thread_;       // waits for bytes and an empty output
  std::thread modemThread_;  // waits for input-line changes (devices with modem lines only)
  std::atomic<bool> stop_{false};
  std::atomic<bool> modemDone_{false};
  std::atomic<bool> written_{false};  // bytes were written since the last evTxEmpty
  std::mutex errorsLock_;
  struct Counts {
    int frame = 0, parity = 0, overrun = 0, brk = 0;
  } counts_;
  bool haveCounts_ = false;
};

}  // namespace kv
