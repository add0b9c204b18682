#ifndef ZARVO_TEST_ZVSCRIPT_TREE_DUMP_H
#define ZARVO_TEST_ZVSCRIPT_TREE_DUMP_H

// A compact text form of a parsed script's tree, so that tests can state the expected
// tree of a source as one line.

#include <string>

#include "modules/zvscript/zvscript_parser.h"

// Expressions as prefix forms: (+ a b), (call self f a), [1, 2], {k: v}; constants with
// their type (int:3, float:0.5, String:"a", null, bool:true).
std::string dump_expression(const ZVScriptParser::Node *p_node);
// A block's statements joined by "; ", line markers left out unless asked for.
std::string dump_block(const ZVScriptParser::BlockNode *p_block, bool p_with_lines = false);
// A class: its header, members, constants, signals, functions and inner classes.
std::string dump_class(const ZVScriptParser::ClassNode *p_class);

// Parses p_source; on success the dump of the root class, else "error L:C message".
std::string parse_and_dump(const std::string &p_source, bool p_validate = false, const std::string &p_self_path = "");
// The body of the first function of the root class, or the error as above.
std::string parse_function_body(const std::string &p_source);

#endif // ZARVO_TEST_ZVSCRIPT_TREE_DUMP_H
