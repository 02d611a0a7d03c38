#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The proxy the system is set up to use for HTTP: both texts empty when it
// uses none. The port is text, as the options keep it; "3128" when the
// setting names a host only.
struct SystemProxy {
  std::string host;
  std::string port;
  bool operator==(const SystemProxy&) const = default;
};

// How the options obtain the system proxy; an empty function means none.
using SystemProxyReader = std::function<SystemProxy()>;

inline constexpr std::string_view kDefaultProxyPort = "3128";

// A proxy setting such as "http://user:secret@proxy.lan:8080/",
// "proxy.lan:8080" or "proxy.lan": the scheme, the credentials and any path
// are dropped.
SystemProxy ParseProxySetting(std::string_view setting);

// The value of an environment variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// Runs a program (found on PATH) with arguments and returns its standard
// output; nullopt when it cannot be started or fails.
using CommandRunner =
    std::function<std::optional<std::string>(const std::vector<std::string>& command)>;

// The `http_proxy` (else `HTTP_PROXY`) environment variable; else GNOME's
// HTTP proxy when its mode is 'manual'; else none.
SystemProxy ReadSystemProxyWith(const EnvironmentLookup& environment,
                                const CommandRunner& runCommand);

// The same, from the real environment and `gsettings`.
SystemProxy ReadSystemProxy();

}  // namespace quillet
