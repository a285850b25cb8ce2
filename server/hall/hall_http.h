// The hall's HTTP answers as text: the query of GET /api/hall read strictly, the id of
// /api/hall/<id>/recording read as a number, and the JSON of a page of rows. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/hall/hall_rows.h"

namespace server::hall {

// The query of `target` (type=, player=, limit=, offset=, each at most once, percent-encoded);
// nullopt with `error` set for an unknown name, a type that is none of the six, a player name
// too long to be one, or a number that is none. A limit above 100 is taken as 100.
std::optional<HallQuery> parseHallQuery(std::string_view target, std::string& error);

// The hall row id of a path /api/hall/<id>/recording; nullopt for any other path.
std::optional<int64_t> recordingPathId(std::string_view path);

// {"rows":[{"id","player","name","type","rating","turns","gold","experience","alive","cause",
// "ended"}...],"more":bool,"offset":n,"limit":n}; `rows` may hold one row more than the limit,
// which only says that another page follows.
std::string hallJson(const std::vector<HallRow>& rows, const HallQuery& query);

// The file name a row's recording is downloaded as.
std::string recordingFileName(int64_t hallId);

}  // namespace server::hall
