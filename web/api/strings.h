// The module's own texts, from its resource table, in UTF-8.
#pragma once

#include <string>

// The text of string id; empty when the table has none.
std::string ModuleText(int id);
