/*
 * Copies a table into an ordered JSON object and dumps it on one line; keys keep the order of
 * insertion.
 */
#include "report/json_format.h"

#include <nlohmann/json.hpp>

namespace palimber::report {

std::string toJson(const Table& t) {
  using Json = nlohmann::ordered_json;
  Json rows = Json::array();
  for (const std::vector<Value>& row : t.rows) {
    Json object = Json::object();
    for (size_t i = 0; i < t.columns.size(); ++i) {
      // Indexing by name adds the key as null; of two columns with the same name, the later value
      // wins.
      Json& field = object[t.columns[i]];
      if (i >= row.size()) continue;  // stays null
      std::visit([&field](const auto& v) { field = v; }, row[i]);
    }
    rows.push_back(std::move(object));
  }
  Json out = Json::object();
  out["report"] = t.report;
  out["count"] = t.count;
  out["database"] = t.database;
  out["rows"] = std::move(rows);
  return out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace palimber::report
