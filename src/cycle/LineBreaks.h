#pragma once
// The line-breaking rewrite of one-line answers (Pc_QuebraLinhasXml): SEFAZ writes an answer
// on one line; the rewrite gives every tag that directly follows another tag a line of its
// own, so that the user who opens the answer can read it.
#include <string>

// Rewrites the answer at path into target (which may be path itself): each line as the
// LineReader reads it (a byte order mark at the start and the line ends dropped), with "> </"
// for every "></" (a closing tag stays on the line of what precedes it) and then ">\r\n<"
// for every "><", ended by "\r\n". The rewrite is written under a temporary name and renamed
// over target; path is deleted when it is another file. Throws EInOutError when the answer
// cannot be read or the rewrite cannot be written whole.
void breakLinesBetweenTags(const std::string& path, const std::string& target);
