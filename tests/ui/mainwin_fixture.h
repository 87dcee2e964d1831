// A scratch settings folder and workspaces folder for the main-window tests, with the global
// stores emptied before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/kvmx_types.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kvtest {

namespace fs = std::filesystem;

class ScratchSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvmainXXXXXX";
    root_ = mkdtemp(tmpl);
    oldXdg_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    fs::create_directories(settings());
    fs::create_directories(projects());
    ResetStores();
    kv::Options = kv::TOptions();
    kv::Options.Projects = projects().string();
    kv::Options.SaveToIni();  // so that every reload of the settings finds this folder
    kv::SetUiPort(&ui);
  }
  void TearDown() override {
    kv::SetUiPort(nullptr);
    ResetStores();
    kv::Options = kv::TOptions();
    setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void ResetStores() {
    kv::Munkater.Clear();
    kv::ClearKoordList();
    kv::Naplo().ClearNaplo();
    kv::Jkv.Clear();
    kv::JkvFiles.Clear();
  }
  fs::path settings() const { return root_ / "share" / "Kovandor"; }
  fs::path projects() const { return root_ / "Munkater"; }
  // A workspace as the workspace dialog leaves it: the .mkt file and the folder.
  void MakeWorkspace(const std::string& name) const {
    fs::create_directories(projects() / name);
    const std::string mkt = "[Munkater]\r\nNév=" + name + "\r\nMunkaszám=1\r\nVetület=0\r\nAlapszint=Balti\r\n"
                            "Dátum=2026.01.05.\r\n";
    kv::WriteFileAtomic(projects() / (name + ".mkt"), kv::Utf8ToCp1250(mkt));
  }
  static kv::TKoord Point(const std::string& psz, double y, double x) {
    kv::TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Apt = 1;
    return p;
  }

  kv::ScriptedUiPort ui;
  fs::path root_;
  std::string oldXdg_;
};

}  // namespace kvtest
