#pragma once

// The pure rules of web-view events and outside links.

#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The address an event's detail names: a JSON object's "url", or the detail
// itself when it is no object; "" when an object does not give one.
std::string eventURL(std::string_view detail);

// The navigation rules of the external origins, as the JSON array the core takes.
std::string navigationRules(const std::vector<std::string>& origins);

// Where an address from a page opens: in a new application window (a page of
// the application origin), with the system's handler (web, mail and
// telephone addresses), or nowhere.
enum class outsideRoad { appWindow, system, nowhere };
outsideRoad roadFor(std::string_view url, std::string_view appOrigin);

}  // namespace ov
