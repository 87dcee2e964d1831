// A pseudo-terminal pair for the serial-port tests: the component opens the slave by its name;
// the test plays the instrument on the master.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace kvtest {

class PtyPair {
 public:
  PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) return;
    name_ = ttyname(slave_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  int master() const { return master_; }
  int slave() const { return slave_; }  // kept open so the line stays up between opens
  void Send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      done += size_t(n);
    }
  }
  // What the component wrote, waiting up to a second for count bytes.
  std::string Receive(size_t count) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char buf[256];
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }
  speed_t SlaveSpeed() const {
    termios t{};
    tcgetattr(slave_, &t);
    return cfgetospeed(&t);
  }
  termios SlaveTermios() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

}  // namespace kvtest
