#pragma once

#include <QUrl>

namespace platform {

// The one check of a web address: http or https, valid, with a host. What carries the user's
// own data (a push endpoint, an update feed) takes https only.
//
//   if (platform::isWebAddress(url)) open(url);
//   if (platform::isWebAddress(endpoint, platform::HttpsOnly)) keep(endpoint);
enum WebScheme { HttpOrHttps, HttpsOnly };

bool isWebAddress(const QUrl &url, WebScheme schemes = HttpOrHttps);

} // namespace platform
