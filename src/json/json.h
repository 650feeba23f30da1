#pragma once

// JSON reading and writing for the whole client.
//
// Read a record (one table of fields per record, kept next to it):
//
//   struct Rect { double X = 0, Y = 0, Width = 0, Height = 0; };
//   static const json::Fields<Rect> kRectFields{
//       {"x", &Rect::X}, {"y", &Rect::Y}, {"width", &Rect::Width}, {"height", &Rect::Height}};
//
//   struct Request { std::string Token; std::int64_t ID = 0; json::Raw Args; std::optional<Rect> Frame; };
//   static const json::Fields<Request> kRequestFields{
//       {"ov", &Request::Token}, {"id", &Request::ID}, {"args", &Request::Args},
//       {"frame", &Request::Frame, kRectFields}};  // a member holding a record names its table
//
//   Request req;
//   if (auto err = json::decode(text, req, kRequestFields)) { /* err->text */ }
//
//   Keys match a field exactly, else without regard to case; other keys are
//   ignored; null or a missing key leaves a field as it was (a json::Raw gets
//   "null" for a JSON null). Containers work the same way:
//   std::vector<std::string> args;  json::decode(text, args);
//   std::map<std::string, json::Raw> table;  json::decode(text, table);
//   By default decoding goes on past a value of the wrong kind and returns the
//   first error; pass json::OnError::Stop to keep only what came before it.
//
// Read any JSON, or look at it without a record:
//
//   json::Document doc;
//   if (!doc.parse(text)) for (const json::Member& m : doc.root().members()) { m.key; m.value().raw(); }
//   json::Value v;  json::decode(text, v);   // changeable; unknown members pass through
//
// Read the first value of a stream (a socket), leaving what follows:
//
//   json::StreamReader reader;  reader.feed(chunk);  ...  reader.finish();
//   json::readValue(readFunction, doc, &rest);
//
// Write:
//
//   json::Encoded out = json::encode(rect, kRectFields);   // {"x":1,"y":2,...}, fields in table order
//   if (out) use(out.text);                                // else out.error->text
//   json::encode(json::Value::object({{"ok", true}, {"id", 7}}));  // tables: keys sorted
//   json::encodeIndented(prefs, kPrefsFields);             // {\n  "closeToTray": true\n}
//   json::Writer w;  w.beginObject().key("event").string(name).key("payload").raw(raw).endObject();

#include "json/document.h"
#include "json/error.h"
#include "json/raw.h"
#include "json/record.h"
#include "json/stream.h"
#include "json/value.h"
#include "json/writer.h"
