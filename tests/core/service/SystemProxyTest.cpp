#include "core/service/SystemProxy.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(SystemProxy, ParsesProxySettings) {
  struct Case {
    const char* setting;
    SystemProxy expected;
  };
  const Case cases[] = {
      {"proxy.lan:8080", {"proxy.lan", "8080"}},
      {"proxy.lan", {"proxy.lan", "3128"}},
      {"http://proxy.lan:8080/", {"proxy.lan", "8080"}},
      {"http://user:secret@proxy.lan:3129", {"proxy.lan", "3129"}},
      {"HTTP://u@p:ss@proxy.lan/path:1", {"proxy.lan", "3128"}},
      {"  10.0.0.1:80\n", {"10.0.0.1", "80"}},
      {"proxy.lan:", {"proxy.lan", "3128"}},
      {"[::1]:8080", {"[::1]", "8080"}},
      {"http://[fe80::1]/", {"[fe80::1]", "3128"}},
      {":8080", {}},
      {"http://", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseProxySetting(c.setting), c.expected) << "'" << c.setting << "'";
}

struct FakeSystem {
  FakeSystem(std::map<std::string, std::string> env, std::map<std::string, std::string> settings,
             bool gsettingsInstalled = true)
      : environment(std::move(env)),
        gsettings(std::move(settings)),
        hasGsettings(gsettingsInstalled) {}

  std::map<std::string, std::string> environment;
  std::map<std::string, std::string> gsettings;  // "schema key" -> printed value
  bool hasGsettings = true;
  std::vector<std::string> commands;

  SystemProxy Read() {
    return ReadSystemProxyWith(
        [this](const char* name) -> std::optional<std::string> {
          auto it = environment.find(name);
          if (it == environment.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::vector<std::string>& command) -> std::optional<std::string> {
          std::string line;
          for (const std::string& word : command)
            line += (line.empty() ? "" : " ") + word;
          commands.push_back(line);
          if (!hasGsettings || command.size() != 4) return std::nullopt;
          auto it = gsettings.find(command[2] + " " + command[3]);
          if (it == gsettings.end()) return std::nullopt;
          return it->second;
        });
  }
};

const std::map<std::string, std::string> kGnomeManual = {
    {"org.gnome.system.proxy mode", "'manual'\n"},
    {"org.gnome.system.proxy.http host", "'gnome.lan'\n"},
    {"org.gnome.system.proxy.http port", "8000\n"},
};

TEST(SystemProxy, EnvironmentComesFirst) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    SystemProxy expected;
  };
  const Case cases[] = {
      {"lower case", {{"http_proxy", "a.lan:1"}, {"HTTP_PROXY", "b.lan:2"}}, {"a.lan", "1"}},
      {"upper case", {{"HTTP_PROXY", "http://b.lan:2/"}}, {"b.lan", "2"}},
      {"empty lower case", {{"http_proxy", " "}, {"HTTP_PROXY", "b.lan"}}, {"b.lan", "3128"}},
      {"none", {}, {"gnome.lan", "8000"}},
  };
  for (const Case& c : cases) {
    FakeSystem system{c.environment, kGnomeManual};
    EXPECT_EQ(system.Read(), c.expected) << c.name;
    if (!c.environment.empty()) {
      EXPECT_TRUE(system.commands.empty()) << c.name;
    }
  }
}

TEST(SystemProxy, GnomeSettingsOnlyInManualMode) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    bool hasGsettings;
    SystemProxy expected;
  };
  const Case cases[] = {
      {"manual", {}, true, {"gnome.lan", "8000"}},
      {"typed port",
       {{"org.gnome.system.proxy.http port", "uint32 8001\n"}},
       true,
       {"gnome.lan", "8001"}},
      {"no port", {{"org.gnome.system.proxy.http port", "0\n"}}, true, {"gnome.lan", "3128"}},
      {"no host", {{"org.gnome.system.proxy.http host", "''\n"}}, true, {}},
      {"mode none", {{"org.gnome.system.proxy mode", "'none'\n"}}, true, {}},
      {"mode auto", {{"org.gnome.system.proxy mode", "'auto'\n"}}, true, {}},
      {"no gsettings", {}, false, {}},
  };
  for (const Case& c : cases) {
    FakeSystem system{{}, kGnomeManual, c.hasGsettings};
    for (const auto& [key, value] : c.changes)
      system.gsettings[key] = value;
    EXPECT_EQ(system.Read(), c.expected) << c.name;
  }
  FakeSystem modeNone{{}, {{"org.gnome.system.proxy mode", "'none'\n"}}};
  modeNone.Read();
  EXPECT_EQ(modeNone.commands,
            (std::vector<std::string>{"gsettings get org.gnome.system.proxy mode"}));
}

TEST(SystemProxy, ReadsTheRealEnvironment) {
  const char* saved = std::getenv("http_proxy");
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("http_proxy", "http://env.lan:8123", 1);
  SystemProxy proxy = ReadSystemProxy();
  if (previous)
    ::setenv("http_proxy", previous->c_str(), 1);
  else
    ::unsetenv("http_proxy");
  EXPECT_EQ(proxy, (SystemProxy{"env.lan", "8123"}));
}

}  // namespace
}  // namespace quillet
