// Reading and writing speed of the JSON facility next to nlohmann/json, on
// one page-bridge request (about 1 KB) and on an array of such requests
// (about 1 MB). Each pair of rows works on the same input.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

// The request and the arguments of the "notify" command, as the shell reads them.
struct Args {
  std::string Title, Subtitle, Body, Target;
  bool Sound = false;
  // When the key is absent, or is not an integer in the nlohmann reader, ID stays empty, and the
  // nlohmann writer then emits null.
  std::optional<std::int64_t> ID;
  std::vector<std::string> Origins;
};
// Key-to-member table that the facility uses to decode and encode records. request() also writes a
// "scale" key, which neither this table nor the nlohmann reader lists.
const json::Fields<Args> kArgsFields{{"title", &Args::Title},   {"subtitle", &Args::Subtitle},
                                     {"body", &Args::Body},     {"target", &Args::Target},
                                     {"sound", &Args::Sound},   {"id", &Args::ID},
                                     {"origins", &Args::Origins}};

struct Request {
  std::string Token;
  std::int64_t ID = 0;
  std::string Cmd;
  Args Arguments;
};
// The args entry carries kArgsFields, so the nested object is read and written with the inner
// table.
const json::Fields<Request> kRequestFields{{"ov", &Request::Token},
                                           {"id", &Request::ID},
                                           {"cmd", &Request::Cmd},
                                           {"args", &Request::Arguments, kArgsFields}};

// Each key is read only when it is present with the expected type, so a missing or mistyped key
// leaves the member's default; every other key, such as "scale", is ignored.
void from_json(const nlohmann::json& j, Args& a) {
  if (auto it = j.find("title"); it != j.end() && it->is_string()) it->get_to(a.Title);
  if (auto it = j.find("subtitle"); it != j.end() && it->is_string()) it->get_to(a.Subtitle);
  if (auto it = j.find("body"); it != j.end() && it->is_string()) it->get_to(a.Body);
  if (auto it = j.find("target"); it != j.end() && it->is_string()) it->get_to(a.Target);
  if (auto it = j.find("sound"); it != j.end() && it->is_boolean()) it->get_to(a.Sound);
  if (auto it = j.find("id"); it != j.end() && it->is_number_integer()) a.ID = it->get<std::int64_t>();
  if (auto it = j.find("origins"); it != j.end() && it->is_array()) it->get_to(a.Origins);
}

void from_json(const nlohmann::json& j, Request& r) {
  if (auto it = j.find("ov"); it != j.end() && it->is_string()) it->get_to(r.Token);
  if (auto it = j.find("id"); it != j.end() && it->is_number_integer()) it->get_to(r.ID);
  if (auto it = j.find("cmd"); it != j.end() && it->is_string()) it->get_to(r.Cmd);
  if (auto it = j.find("args"); it != j.end() && it->is_object()) it->get_to(r.Arguments);
}

void to_json(nlohmann::json& j, const Args& a) {
  j = nlohmann::json{{"title", a.Title},   {"subtitle", a.Subtitle}, {"body", a.Body}, {"target", a.Target},
                     {"sound", a.Sound},   {"origins", a.Origins}};
  // An absent ID is written as null rather than left out.
  j["id"] = a.ID ? nlohmann::json(*a.ID) : nlohmann::json(nullptr);
}

void to_json(nlohmann::json& j, const Request& r) {
  j = nlohmann::json{{"ov", r.Token}, {"id", r.ID}, {"cmd", r.Cmd}, {"args", r.Arguments}};
}

// Builds one request of about 1 KB, varied by n. The body is padded with a repeated sentence to at
// least 640 bytes and holds escaped quotes, a newline and multibyte UTF-8, so string escaping is
// exercised; sound alternates with the parity of n, and scale is a fractional number.
std::string request(int n) {
  std::string body =
      "Alice shared a document with you: \"Quarterly planning\".\nOpen it to review the notes before "
      "Thursday's meeting \xE2\x80\x94 caf\xC3\xA9 au lait is on the agenda. ";
  while (body.size() < 640) body += "The quick brown fox jumps over the lazy dog. ";
  json::Writer w;
  w.beginObject();
  w.key("ov").string("3f9a0c1e7b2d4a6f8e0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f");
  // The outer id is offset by 100000, so it differs from the inner args id n.
  w.key("id").integer(100000 + n);
  w.key("cmd").string("notify");
  w.key("args").beginObject();
  w.key("title").string("New message from Alice Example");
  w.key("subtitle").string("Team \"Planning\" channel");
  w.key("body").string(body);
  w.key("target").string("/chat/room/42?message=" + std::to_string(n));
  w.key("sound").boolean(n % 2 == 0);
  w.key("id").integer(n);
  w.key("origins").beginArray().string("https://docs.example.com").string("https://cdn.example.net").endArray();
  w.key("scale").number(1.25 + n);
  w.endObject();
  w.endObject();
  return w.take();
}

// Appends parsed copies of request(0), request(1) and so on until the text reaches bytes, so for 1
// << 20 the array ends just past 1 MiB. Each element is reparsed and written as a node, not pasted
// in as text.
std::string requestArray(std::size_t bytes) {
  json::Writer w;
  w.beginArray();
  for (int n = 0; w.text().size() < bytes; ++n) {
    json::Document doc;
    doc.parse(request(n));
    w.node(doc.root());
  }
  w.endArray();
  return w.take();
}

// Both inputs are built once, on the first call from any benchmark and outside every timed loop;
// range 0 picks the single request and any other value picks the array.
const std::string& input(int size) {
  static const std::string one = request(7);
  static const std::string many = requestArray(1 << 20);
  return size == 0 ? one : many;
}

// Throughput is always counted in input bytes, for the writing rows too, so both rows of a pair
// report over the same byte count.
void label(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) == 0 ? "1 KB request" : "1 MB array");
}

// Reading into a tree of values.

void BM_Read_Document_Ours(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  // One Document is reused across iterations; a truthy result from parseView counts as failure and
  // marks the run.
  json::Document doc;
  for (auto _ : state) {
    if (doc.parseView(text)) state.SkipWithError("parse failed");
    // The root's size is kept alive so the parse is not optimised away.
    benchmark::DoNotOptimize(doc.root().size());
  }
  label(state, text);
}

void BM_Read_Value_Ours(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    json::Value v;
    if (json::decode(text, v)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(v);
  }
  label(state, text);
}

void BM_Read_Tree_Nlohmann(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  label(state, text);
}

// Reading into records.

void BM_Read_Record_Ours(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (state.range(0) == 0) {
      Request r;
      if (json::decode(text, r, kRequestFields)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(r);
    } else {
      std::vector<Request> list;
      if (json::decode(text, list, kRequestFields)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(list);
    }
  }
  label(state, text);
}

void BM_Read_Record_Nlohmann(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Parsing stays inside the loop, so this row, like the facility's, goes all the way from text
    // to records.
    auto j = nlohmann::json::parse(text);
    if (state.range(0) == 0) {
      Request r = j.get<Request>();
      benchmark::DoNotOptimize(r);
    } else {
      std::vector<Request> list = j.get<std::vector<Request>>();
      benchmark::DoNotOptimize(list);
    }
  }
  label(state, text);
}

// Writing a tree of values.

void BM_Write_Value_Ours(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  // Decoding is done once before the loop; only encoding is timed.
  json::Value v;
  json::decode(text, v);
  for (auto _ : state) {
    auto out = json::encode(v);
    benchmark::DoNotOptimize(out);
  }
  label(state, text);
}

void BM_Write_Tree_Nlohmann(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  const auto j = nlohmann::json::parse(text);
  for (auto _ : state) {
    auto out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  label(state, text);
}

// Writing records.

void BM_Write_Record_Ours(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  std::vector<Request> list;
  // The single request is wrapped in brackets, so one vector decode serves both sizes; for range 0
  // only list[0] is encoded.
  json::decode(state.range(0) == 0 ? "[" + text + "]" : text, list, kRequestFields);
  for (auto _ : state) {
    auto out = state.range(0) == 0 ? json::encode(list[0], kRequestFields) : json::encode(list, kRequestFields);
    benchmark::DoNotOptimize(out);
  }
  label(state, text);
}

void BM_Write_Record_Nlohmann(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  // Set up the same way as the facility's row. Each iteration converts the records back into a
  // tree before dumping, so that conversion is timed as well.
  const auto list = nlohmann::json::parse(state.range(0) == 0 ? "[" + text + "]" : text).get<std::vector<Request>>();
  for (auto _ : state) {
    auto out = state.range(0) == 0 ? nlohmann::json(list[0]).dump() : nlohmann::json(list).dump();
    benchmark::DoNotOptimize(out);
  }
  label(state, text);
}

}  // namespace

// Each benchmark runs twice, with range 0 (the 1 KB request) and range 1 (the 1 MB array).
BENCHMARK(BM_Read_Document_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Read_Value_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Read_Tree_Nlohmann)->Arg(0)->Arg(1);
BENCHMARK(BM_Read_Record_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Read_Record_Nlohmann)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_Value_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_Tree_Nlohmann)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_Record_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_Record_Nlohmann)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
