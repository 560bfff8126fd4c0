// What a map session script wrote to the log: its "Map: " lines, each from that word on (the
// log's own time stamp and prefix cut off), in order.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> MapLines(const std::string& log);
