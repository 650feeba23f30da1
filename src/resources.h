#pragma once

// The start page, bundle resources and the origin rules that links, the page
// bridge and windows share.

#include <string>
#include <string_view>

#include "electrobun/paths.h"

namespace ov {

// The page the application starts on: build.json's runtime "appUrl" in its
// normal form when it is an http(s) address with a host, else the development
// origin for the channel "dev" and the production origin otherwise.
std::string startURL(const electrobun::BundlePaths& bundle, const electrobun::AppInfo& app);

// A string of the "runtime" object of build.json in folder; "" when the file,
// the object or the string is not there.
std::string runtimeSetting(const std::string& folder, std::string_view key);

// The full path of a bundle resource: folder\app\relative, folder\relative,
// or the first file in a lexical depth-first walk of folder whose path ends
// with "/" + relative (slashes of either kind); "" when none.
std::string findResource(const std::string& folder, std::string_view relative);

// Lower-case scheme "://" host (with port) of an absolute http or https
// address with a host; "" for anything else.
std::string originOf(std::string_view address);

// The page path resolved against base when the result stays on base's origin;
// otherwise base's origin followed by "/". An unparsable base comes back unchanged.
std::string pageURL(std::string_view base, std::string_view pagePath);

}  // namespace ov
