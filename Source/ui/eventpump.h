// Events dispatched from inside long work (a redraw, a load, a computation's loop). Every such
// pump of the program goes through PumpEvents (the port's PumpMessages and ProgressStep do), so
// that the main window can tell whether a loop of long work is on the stack: a close that
// arrives inside one waits until the work has returned (CloseWaiting), and the work, asking
// PumpEvents, learns that it should stop.
#pragma once

namespace kv {

// Dispatches the waiting events; true while a close of the program waits for the work to end.
bool PumpEvents();
// How deeply such pumps are nested right now (0 outside them).
int EventPumpDepth();
// Counts what runs in its life as such a pump: for calls that dispatch events themselves (the
// value of a modal progress dialog).
class EventPumpScope {
 public:
  EventPumpScope();
  ~EventPumpScope();
  EventPumpScope(const EventPumpScope&) = delete;
  EventPumpScope& operator=(const EventPumpScope&) = delete;
};
// While set, PumpEvents (and the port's PumpMessages) answer true: the program is closing.
void SetCloseWaiting(bool waiting);
bool CloseWaiting();

}  // namespace kv
