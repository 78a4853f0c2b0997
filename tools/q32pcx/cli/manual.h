// The manual of q32pcx, written from the option table: the man page (roff) and the
// README's option list (Markdown).
#pragma once

#include <string>

std::string ManPage();
std::string MarkdownOptionList();
