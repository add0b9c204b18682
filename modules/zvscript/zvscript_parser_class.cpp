// Class bodies: declarations of the script's class and of its inner classes.

#include "core/class_db.h"
#include "core/project_settings.h"
#include "core/dictionary.h"
#include "modules/zvscript/zvscript_parser.h"

// Turns the tokens of a class body into a ClassNode, one declaration per turn of the loop in
// _parse_class, which calls itself for inner classes. Modifiers such as export, onready and the
// remote keywords are turns of their own: they hand over to the following declaration through
// current_export, rpc_mode or the tokenizer's previous token, so the order of tokens matters.
// Initial values of members become assignment statements in the class's initializer or ready
// block. An error is recorded with _set_error and ends the parse at every level, since each loop
// tests error_set first.
static String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

// Expects the indent of the body on top of indent_level, the initializer and ready blocks
// allocated, and current_class equal to p_class: many duplicate checks read current_class while
// the results are stored in p_class.
void ZVScriptParser::_parse_class(ClassNode *p_class) {
	const int indent_level_start = indent_level.back()->get().indent;

	while (true) {
		ZVScriptTokenizer::Token token = tokenizer->get_token();
		if (error_set) {
			return;
		}

		// With bodies at indents 0, 4 and 8, a drop from 8 to 0 ends the call that started at 8,
		// then the one that started at 4, as each compares with its own start. The call that
		// started at 0 goes on.
		if (indent_level.back()->get().indent < indent_level_start) {
			p_class->end_line = tokenizer->get_token_line();
			return; // the body ended with a dedent
		}

		switch (token) {
			case ZVScriptTokenizer::TK_CURSOR:
			case ZVScriptTokenizer::TK_PASS: {
				tokenizer->advance();
			} break;
			// The token is not consumed, so the calls for the enclosing classes meet it as well
			// and each records its own end line.
			case ZVScriptTokenizer::TK_EOF: {
				p_class->end_line = tokenizer->get_token_line();
				return;
			}
			case ZVScriptTokenizer::TK_ERROR: {
				return; // reported by the entry point
			}
			case ZVScriptTokenizer::TK_NEWLINE: {
				// A false result without an error is a normal end of the body, so the end line is
				// still recorded; with an error it is left alone.
				if (!_parse_newline()) {
					if (!error_set) {
						p_class->end_line = tokenizer->get_token_line();
					}
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_CONSTANT: {
				// A loose text at class level documents the class; any other value is a mistake.
				if (tokenizer->get_token_constant().get_type() == Variant::STRING) {
					tokenizer->advance();
					break;
				}
				_set_error("Unexpected constant of type: " + Variant::get_type_name(tokenizer->get_token_constant().get_type()));
				return;
			}
			case ZVScriptTokenizer::TK_TOOL: {
				if (p_class->tool) {
					_set_error("The \"tool\" keyword can only be present once per script.");
					return;
				}
				p_class->tool = true;
				tokenizer->advance();
			} break;
			case ZVScriptTokenizer::TK_CLASS_NAME: {
				// An inner class has an owner and the script's main class has none.
				if (p_class->owner) {
					_set_error("\"class_name\" is only valid for the main class namespace.");
					return;
				}
				if (self_path.begins_with("res://") && self_path.find("::") != -1) {
					_set_error("\"class_name\" isn't allowed in built-in scripts.");
					return;
				}
				// The keyword is still the current token here, so the name is one token ahead; the
				// advance(2) further down steps over both.
				if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_IDENTIFIER) {
					_set_error("\"class_name\" syntax: \"class_name <UniqueName>\"");
					return;
				}
				if (p_class->class_name_used) {
					_set_error("\"class_name\" can only be present once per script.");
					return;
				}

				p_class->class_name_used = true;
				p_class->name = tokenizer->get_token_identifier(1);

				// Finding the name registered for this same path is no conflict, since that is the
				// script being parsed again. Without a path there is nothing to compare, and the
				// check is skipped.
				if (!self_path.empty() && ScriptLanguageRegistry::is_global_class(p_class->name) &&
						ScriptLanguageRegistry::get_global_class_path(p_class->name) != self_path) {
					_set_error("Unique global class \"" + String(p_class->name) + "\" already exists at path: " +
							ScriptLanguageRegistry::get_global_class_path(p_class->name));
					return;
				}
				if (ClassDB::class_exists(p_class->name)) {
					_set_error("The class \"" + String(p_class->name) + "\" shadows a native class.");
					return;
				}
				ProjectSettings *settings = ProjectSettings::get_singleton();
				const String autoload = "autoload/" + String(p_class->name);
				// A leading "*" in an autoload setting means that the autoload is enabled as a
				// global singleton. One without it creates no global name and cannot clash.
				if (settings && settings->has_setting(autoload) &&
						String(settings->get_setting(autoload)).begins_with("*")) {
					_set_error("The class \"" + String(p_class->name) +
							"\" conflicts with the AutoLoad singleton of the same name, and is therefore redundant. "
							"Remove the class_name declaration to fix this error.");
					return;
				}

				tokenizer->advance(2);

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
					tokenizer->advance();
					if ((tokenizer->get_token() == ZVScriptTokenizer::TK_CONSTANT &&
								tokenizer->get_token_constant().get_type() == Variant::STRING)) {
						// The icon is for editors only: checked, not kept.
					} else {
						_set_error("The optional parameter after \"class_name\" must be a string constant file path to an icon.");
						return;
					}
					tokenizer->advance();
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_CONSTANT) {
					_set_error("The class icon must be separated by a comma.");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_EXTENDS: {
				_parse_extends(p_class);
				if (error_set) {
					return;
				}
				// The inner class header also uses _parse_extends, but there a block follows; as a
				// statement of its own, "extends" has to end here.
				if (!_end_statement()) {
					_set_end_statement_error("extends");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_CLASS: {
				if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_IDENTIFIER) {
					_set_error("\"class\" syntax: \"class <Name>:\" or \"class <Name> extends <BaseClass>:\"");
					return;
				}
				const StringName name = tokenizer->get_token_identifier(1);
				tokenizer->advance(2);

				// Some native classes are registered with a leading underscore, so a class called
				// Foo is refused when either Foo or _Foo exists.
				if (ClassDB::class_exists(name) || ClassDB::class_exists("_" + String(name))) {
					_set_error("The class \"" + String(name) + "\" shadows a native class.");
					return;
				}
				if (ScriptLanguageRegistry::is_global_class(name)) {
					_set_error("Can't override name of the unique global class \"" + String(name) + "\". It already exists at: " +
							ScriptLanguageRegistry::get_global_class_path(name));
					return;
				}

				// The walk starts at the class being parsed and climbs through its owners, so the
				// new name must differ from the inner classes, constants and variables of every
				// enclosing class. The checks for members and constants look at the current class
				// alone.
				for (ClassNode *outer = p_class; outer; outer = outer->owner) {
					for (int i = 0; i < outer->subclasses.size(); i++) {
						if (outer->subclasses[i]->name == name) {
							_set_error("Another class named \"" + String(name) + "\" already exists in this scope (at line " +
									itos(outer->subclasses[i]->line) + ").");
							return;
						}
					}
					if (outer->constant_expressions.has(name)) {
						_set_error("A constant named \"" + String(name) + "\" already exists in the outer class scope (at line" +
								itos(outer->constant_expressions[name].expression->line) + ").");
						return;
					}
					for (int i = 0; i < outer->variables.size(); i++) {
						if (outer->variables[i].identifier == name) {
							_set_error("A variable named \"" + String(name) + "\" already exists in the outer class scope (at line " +
									itos(outer->variables[i].line) + ").");
							return;
						}
					}
				}

				ClassNode *newclass = alloc_node<ClassNode>();
				// Both blocks must exist before the body is parsed, because each member variable
				// appends its initial assignment to one of them.
				newclass->initializer = alloc_node<BlockNode>();
				newclass->initializer->parent_class = newclass;
				newclass->ready = alloc_node<BlockNode>();
				newclass->ready->parent_class = newclass;
				newclass->name = name;
				newclass->owner = p_class;

				// The class is listed before its body is parsed, so the climb above can see it. A
				// class A declared directly inside another class A is refused this way: the climb
				// reaches the outer scope and finds A in its subclasses.
				p_class->subclasses.push_back(newclass);

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_EXTENDS) {
					_parse_extends(newclass);
					if (error_set) {
						return;
					}
				}

				if (!_enter_indent_block()) {
					_set_error("Indented block expected.");
					return;
				}
				if (!_enter_nesting()) {
					return;
				}
				// The duplicate checks in the body read current_class, so it has to follow the
				// recursion and return to p_class afterwards. An error inside the body needs no
				// test here, as the next turn of the loop returns on it.
				current_class = newclass;
				_parse_class(newclass);
				current_class = p_class;
				_exit_nesting();
			} break;
			case ZVScriptTokenizer::TK_STATIC: {
				tokenizer->advance();
				// The tokenizer now stands on "func" with "static" just behind it, which is how
				// the shared code below tells a static function from an ordinary one.
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_FUNC) {
					_set_error("Expected \"func\".");
					return;
				}
				[[fallthrough]];
			}
			case ZVScriptTokenizer::TK_FUNC: {
				const bool is_static = tokenizer->get_token(-1) == ZVScriptTokenizer::TK_STATIC;
				pending_newline = -1;
				tokenizer->advance();

				StringName name;
				if (_get_completable_identifier(COMPLETION_FUNC_NAME, name)) {
				}
				// The result of the call above is not used; a name left empty is what shows that
				// no identifier was read.
				if (name == StringName()) {
					_set_error("Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").");
					return;
				}

				// Ordinary and static functions are kept in two lists but share one set of names,
				// so both lists are searched.
				for (int i = 0; i < p_class->functions.size(); i++) {
					if (p_class->functions[i]->name == name) {
						_set_error("The function \"" + String(name) + "\" already exists in this class (at line " +
								itos(p_class->functions[i]->line) + ").");
					}
				}
				for (int i = 0; i < p_class->static_functions.size(); i++) {
					if (p_class->static_functions[i]->name == name) {
						_set_error("The function \"" + String(name) + "\" already exists in this class (at line " +
								itos(p_class->static_functions[i]->line) + ").");
					}
				}

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
					_set_error("Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" ).");
					return;
				}
				tokenizer->advance();

				Vector<StringName> arguments;
				Vector<DataType> argument_types;
				Vector<Node *> default_values;

				// This line is given to the function node and to the assignments built for its
				// default values.
				const int fnline = tokenizer->get_token_line();

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					// Once one argument has a default, the ones after it need one too. In func
					// f(a, b = 1, c) the flag is set at b, and c is refused because ")" follows it
					// instead of "=".
					bool defaulting = false;
					while (true) {
						// Newlines are skipped before and after each argument, so a list may be
						// spread over several lines.
						while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
							tokenizer->advance();
						}
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_VAR) {
							tokenizer->advance(); // "var" before an argument is allowed and means nothing
						}
						if (!tokenizer->is_token_literal(0, true)) {
							_set_error("Expected an identifier for an argument.");
							return;
						}
						const StringName argname = tokenizer->get_token_literal();
						for (int i = 0; i < arguments.size(); i++) {
							if (arguments[i] == argname) {
								_set_error("The argument name \"" + String(argname) + "\" is defined multiple times.");
								return;
							}
						}
						arguments.push_back(argname);
						tokenizer->advance();

						DataType argtype;
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON) {
							// For ":=" just the colon is consumed, which leaves "=" as the current
							// token for the default value code below. infer_type marks that the
							// type is to come from the value.
							if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
								argtype.infer_type = true;
								tokenizer->advance();
							} else if (!_parse_type(argtype)) {
								_set_error("Expected a type for an argument.");
								return;
							}
						}
						// An entry is added for untyped arguments as well, so argument_types and
						// arguments share their indices.
						argument_types.push_back(argtype);

						if (defaulting && tokenizer->get_token() != ZVScriptTokenizer::TK_ASSIGN) {
							_set_error("Default parameter expected.");
							return;
						}

						if (tokenizer->get_token() == ZVScriptTokenizer::TK_ASSIGN) {
							defaulting = true;
							tokenizer->advance(1);
							Node *defval = _parse_and_reduce_expression(p_class, is_static);
							if (!defval || error_set) {
								return;
							}

							// A default is kept as an assignment to the argument, and only
							// arguments that have one add an entry. For f(a, b = 1, c = 2) there
							// are three arguments and two defaults, so default 0 belongs to
							// argument 3 - 2 + 0 = 1, which is b.
							OperatorNode *on = alloc_node<OperatorNode>();
							on->op = OperatorNode::OP_ASSIGN;
							on->line = fnline;

							IdentifierNode *in = alloc_node<IdentifierNode>();
							in->name = argname;
							in->line = fnline;

							on->arguments.push_back(in);
							on->arguments.push_back(defval);
							default_values.push_back(on);
						}

						while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
							tokenizer->advance();
						}

						if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
							tokenizer->advance();
							// After a comma another argument is required, so f(a,) is an error.
							// The argument list of a signal does accept a trailing comma.
							continue;
						} else if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
							_set_error("Expected \",\" or \")\".");
							return;
						}
						break;
					}
				}

				tokenizer->advance();

				BlockNode *block = alloc_node<BlockNode>();
				block->parent_class = p_class;

				FunctionNode *function = alloc_node<FunctionNode>();
				function->name = name;
				function->arguments = arguments;
				function->argument_types = argument_types;
				function->default_values = default_values;
				function->is_static = is_static;
				function->line = fnline;
				function->rpc_mode = rpc_mode;
				// The mode set by a preceding keyword applies to one declaration only; without the
				// reset the next function or variable would inherit it.
				rpc_mode = 0;

				if (name == "_init") {
					if (is_static) {
						_set_error("The constructor cannot be static.");
						return;
					}

					// The parent constructor call is placed in the block before the body is
					// parsed, so it comes ahead of the constructor's own statements. It is added
					// even when the source has no call, and then passes no arguments.
					if (p_class->extends_used) {
						OperatorNode *cparent = alloc_node<OperatorNode>();
						cparent->op = OperatorNode::OP_PARENT_CALL;
						block->statements.push_back(cparent);

						IdentifierNode *id = alloc_node<IdentifierNode>();
						id->name = "_init";
						cparent->arguments.push_back(id);

						// Arguments for the parent follow the constructor's own list after a
						// period, as in func _init(a).(a):, and are stored behind the name in the
						// call's argument list.
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD) {
							tokenizer->advance();
							if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
								_set_error("Expected \"(\" for parent constructor arguments.");
								return;
							}
							tokenizer->advance();

							if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
								parenthesis++;
								while (true) {
									// The arguments are parsed in the context of the new function,
									// whose own arguments are already filled in, so that a parent
									// argument can refer to them.
									current_function = function;
									Node *arg = _parse_and_reduce_expression(p_class, false);
									if (!arg) {
										return;
									}
									current_function = nullptr;
									cparent->arguments.push_back(arg);

									if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
										tokenizer->advance();
										continue;
									} else if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
										_set_error("Expected \",\" or \")\".");
										return;
									}
									break;
								}
								parenthesis--;
							}
							// Consumes the closing parenthesis for an empty and for a filled list
							// alike.
							tokenizer->advance();
						}
					} else {
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD) {
							_set_error("Parent constructor call found for a class without inheritance.");
							return;
						}
					}
				}

				// Without "->" this stays a type that is not set, and the check of return
				// statements then compares nothing.
				DataType return_type;
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_ARROW) {
					if (!_parse_type(return_type, true)) {
						_set_error("Expected a return type for the function.");
						return;
					}
				}

				if (!_enter_indent_block(block)) {
					_set_error(vformat("Indented block expected after declaration of \"%s\" function.", String(name)));
					return;
				}

				function->return_type = return_type;

				if (is_static) {
					p_class->static_functions.push_back(function);
				} else {
					p_class->functions.push_back(function);
				}

				current_function = function;
				// The body must be attached to the function, since _check_class_function_bodies
				// later starts from function->body to check the statements' types.
				function->body = block;
				current_block = block;
				_parse_block(block, is_static);
				current_block = nullptr;
			} break;
			case ZVScriptTokenizer::TK_SIGNAL: {
				tokenizer->advance();

				if (!tokenizer->is_token_literal()) {
					_set_error("Expected an identifier after \"signal\".");
					return;
				}

				ClassNode::Signal sig;
				sig.name = tokenizer->get_token_literal();
				sig.emissions = 0;
				sig.line = tokenizer->get_token_line();

				// Signals are compared with other signals only, not with variables, constants or
				// functions.
				for (int i = 0; i < current_class->signals.size(); i++) {
					if (current_class->signals[i].name == sig.name) {
						_set_error("The signal \"" + String(sig.name) + "\" already exists in this class (at line: " +
								itos(current_class->signals[i].line) + ").");
						return;
					}
				}

				tokenizer->advance();

				// The argument list is optional: a signal without parentheses is stored with no
				// arguments.
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_OPEN) {
					tokenizer->advance();
					while (true) {
						while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
							tokenizer->advance();
						}

						// Testing for ")" at the top of the loop covers the empty list, a trailing
						// comma and the normal end in one place; the code after an argument leaves
						// the ")" for this test.
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
							tokenizer->advance();
							break;
						}

						if (!tokenizer->is_token_literal(0, true)) {
							_set_error("Expected an identifier in a \"signal\" argument.");
							return;
						}

						sig.arguments.push_back(tokenizer->get_token_literal());
						tokenizer->advance();

						while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
							tokenizer->advance();
						}

						if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
							tokenizer->advance();
						} else if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
							_set_error("Expected \",\" or \")\" after a \"signal\" parameter identifier.");
							return;
						}
					}
				}

				p_class->signals.push_back(sig);

				if (!_end_statement()) {
					_set_end_statement_error("signal");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_EXPORT: {
				tokenizer->advance();
				// An export with a clause leaves its details in current_export. Without a clause,
				// "export" is the token right before "var", and the variable case sees it there
				// and derives the export from the type or the value.
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_OPEN) {
					const ExportClauseResult clause = _parse_export_clause(p_class);
					if (clause == EXPORT_FAILED) {
						return;
					}
					// A skipped clause leaves the case without looking at the next token; the main
					// loop carries on from wherever the clause stopped.
					if (clause == EXPORT_SKIPPED) {
						break;
					}
				}
				// The next keyword is checked but not consumed, because it is a case of its own in
				// the main loop and "var" looks back at what came before it.
				switch (tokenizer->get_token()) {
					case ZVScriptTokenizer::TK_VAR:
					case ZVScriptTokenizer::TK_ONREADY:
					case ZVScriptTokenizer::TK_REMOTE:
					case ZVScriptTokenizer::TK_MASTER:
					case ZVScriptTokenizer::TK_PUPPET:
					case ZVScriptTokenizer::TK_SLAVE:
					case ZVScriptTokenizer::TK_SYNC:
					case ZVScriptTokenizer::TK_REMOTESYNC:
					case ZVScriptTokenizer::TK_MASTERSYNC:
					case ZVScriptTokenizer::TK_PUPPETSYNC:
						break;
					default:
						// Cleared so that the export details are not picked up by some other
						// member.
						current_export = PropertyInfo();
						_set_error("Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", \"mastersync\", \"puppetsync\".");
						return;
				}
			} break;
			case ZVScriptTokenizer::TK_REMOTE:
			case ZVScriptTokenizer::TK_MASTER:
			case ZVScriptTokenizer::TK_PUPPET:
			case ZVScriptTokenizer::TK_SLAVE:
			case ZVScriptTokenizer::TK_SYNC:
			case ZVScriptTokenizer::TK_REMOTESYNC:
			case ZVScriptTokenizer::TK_MASTERSYNC:
			case ZVScriptTokenizer::TK_PUPPETSYNC: {
				int mode = 0;
				bool sync_like = false;
				switch (token) {
					case ZVScriptTokenizer::TK_REMOTE:
						mode = 1;
						break;
					case ZVScriptTokenizer::TK_MASTER:
						mode = 2;
						break;
					case ZVScriptTokenizer::TK_PUPPET:
					// "slave" is a second spelling of "puppet" and gets the same mode.
					case ZVScriptTokenizer::TK_SLAVE:
						mode = 3;
						break;
					case ZVScriptTokenizer::TK_SYNC:
					case ZVScriptTokenizer::TK_REMOTESYNC:
						mode = 4;
						sync_like = true;
						break;
					case ZVScriptTokenizer::TK_MASTERSYNC:
						mode = 5;
						sync_like = true;
						break;
					// Of the keywords that lead into this case only "puppetsync" is left for the
					// default. A keyword added to the outer list needs an entry here, or it
					// silently gets mode 6.
					default:
						mode = 6;
						sync_like = true;
						break;
				}
				tokenizer->advance();
				// A set type in current_export shows that an export clause came first and is
				// waiting for its variable.
				const bool pending_export = current_export.type != Variant::NIL;
				const ZVScriptTokenizer::Token next = tokenizer->get_token();
				bool accepted;
				// With an export waiting, the keywords without sync must be followed by a
				// variable. In the other cases a function is accepted as well.
				if (pending_export && !sync_like) {
					accepted = next == ZVScriptTokenizer::TK_VAR;
				} else {
					accepted = next == ZVScriptTokenizer::TK_VAR || next == ZVScriptTokenizer::TK_FUNC;
				}
				if (!accepted) {
					_set_error(pending_export ? "Expected \"var\"." : "Expected \"var\" or \"func\".");
					return;
				}
				// Held until the variable or function that comes next takes it and sets it back to
				// 0. The test above makes sure that one of them follows.
				rpc_mode = mode;
			} break;
			case ZVScriptTokenizer::TK_ONREADY: {
				// Nothing is stored for "onready"; the variable case recognises it as the token
				// before "var", so nothing may come between the two.
				tokenizer->advance();
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_VAR) {
					_set_error("Expected \"var\".");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_VAR: {
				ClassNode::Member member;

				// Both flags look just one token back. In "export onready var" the previous token
				// is "onready", so autoexport is false there.
				const bool autoexport = tokenizer->get_token(-1) == ZVScriptTokenizer::TK_EXPORT;
				const bool onready = tokenizer->get_token(-1) == ZVScriptTokenizer::TK_ONREADY;
				// The export details are moved to the member, and clearing them keeps them from
				// reaching the next variable. The name is filled in afterwards, as this copy would
				// overwrite it.
				if (current_export.type != Variant::NIL) {
					member.export_info = current_export;
					current_export = PropertyInfo();
				}

				tokenizer->advance();
				if (!tokenizer->is_token_literal(0, true)) {
					_set_error("Expected an identifier for the member variable name.");
					return;
				}

				member.identifier = tokenizer->get_token_literal();
				member.expression = nullptr;
				member.export_info.name = member.identifier;
				member.line = tokenizer->get_token_line();
				member.usages = 0;
				member.rpc_mode = rpc_mode;

				// A member may not share its name with a constant, a variable or an inner class of
				// the same class. Functions and signals are not compared.
				if (current_class->constant_expressions.has(member.identifier)) {
					_set_error("A constant named \"" + String(member.identifier) + "\" already exists in this class (at line: " +
							itos(current_class->constant_expressions[member.identifier].expression->line) + ").");
					return;
				}
				for (int i = 0; i < current_class->variables.size(); i++) {
					if (current_class->variables[i].identifier == member.identifier) {
						_set_error("Variable \"" + String(member.identifier) + "\" already exists in this class (at line: " +
								itos(current_class->variables[i].line) + ").");
						return;
					}
				}
				for (int i = 0; i < current_class->subclasses.size(); i++) {
					if (current_class->subclasses[i]->name == member.identifier) {
						_set_error("A class named \"" + String(member.identifier) + "\" already exists in this class (at line " +
								itos(current_class->subclasses[i]->line) + ").");
						return;
					}
				}

				tokenizer->advance();
				rpc_mode = 0;

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON) {
					if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
						// ":=" at class level leaves the member untyped.
						member.data_type = DataType();
						tokenizer->advance();
					} else if (!_parse_type(member.data_type)) {
						_set_error("Expected a type for the class variable.");
						return;
					}
				}

				// A plain export with a declared type is settled here, before any value is read,
				// so it needs no initial value.
				if (autoexport && member.data_type.has_type && !_export_from_type(member)) {
					return;
				}

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_ASSIGN) {
					tokenizer->advance();

					const int line = tokenizer->get_token_line();
					Node *subexpr = _parse_and_reduce_expression(p_class, false, autoexport || member.export_info.type != Variant::NIL);
					if (!subexpr) {
						// When the expression failed because of code completion and the parser can
						// recover, parsing goes on with the next declaration and this member is
						// not added. Otherwise the error ends the body.
						if (_recover_from_completion()) {
							break;
						}
						return;
					}

					// Member values are set while the object is being constructed, when a node has
					// no children to look up yet. A direct get_node call on self is therefore
					// accepted only with onready.
					if (!onready && subexpr->type == Node::TYPE_OPERATOR) {
						OperatorNode *op = static_cast<OperatorNode *>(subexpr);
						if (op->op == OperatorNode::OP_CALL && op->arguments.size() >= 2 &&
								op->arguments[0]->type == Node::TYPE_SELF &&
								op->arguments[1]->type == Node::TYPE_IDENTIFIER) {
							IdentifierNode *id = static_cast<IdentifierNode *>(op->arguments[1]);
							if (id->name == "get_node") {
								_set_error("Use \"onready var " + String(member.identifier) + " = get_node(...)\" instead.");
								return;
							}
						}
					}

					member.expression = subexpr;

					// An export without a type takes it from the value, so this has to wait until
					// the expression has been parsed.
					if (autoexport && !member.data_type.has_type && !_export_from_value(member, subexpr)) {
						return;
					}

					IdentifierNode *id = alloc_node<IdentifierNode>();
					id->name = member.identifier;
					id->datatype = member.data_type;

					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_INIT_ASSIGN;
					op->arguments.push_back(id);
					op->arguments.push_back(subexpr);
					op->line = line;

					// Statements are appended in the order of declaration, so initial values
					// within one block run in that order. All those in the ready block are kept
					// apart from the ones run at construction.
					if (onready) {
						p_class->ready->statements.push_back(op);
					} else {
						p_class->initializer->statements.push_back(op);
					}
					member.initial_assignment = op;
				} else {
					// With neither a type nor a value there is nothing to derive the export from.
					if (autoexport && !member.data_type.has_type) {
						_set_error("Type-less export needs a constant expression assigned to infer type.");
						return;
					}
					DataType default_type = member.data_type;
					// Without a declared type the default follows the type of the export clause.
					// For a plain "var x" that type is NIL, so the default is that of the null
					// type.
					if (!default_type.has_type) {
						default_type.has_type = true;
						default_type.kind = DataType::BUILTIN;
						default_type.builtin_type = member.export_info.type;
					}
					Node *expr = _get_default_value_for_type(default_type, -1);

					IdentifierNode *id = alloc_node<IdentifierNode>();
					id->name = member.identifier;
					id->datatype = member.data_type;

					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_INIT_ASSIGN;
					op->arguments.push_back(id);
					op->arguments.push_back(expr);

					// The default goes into the initializer even for an onready variable, because
					// it depends on nothing in the scene.
					p_class->initializer->statements.push_back(op);
					member.initial_assignment = op;
				}

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_SETGET) {
					tokenizer->advance();

					// The setter may be left out: "setget , get_x" starts with the comma and
					// leaves it empty, while "setget set_x" leaves the getter empty.
					if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
						if (!tokenizer->is_token_literal(0)) {
							_set_error("Expected an identifier for the setter function after \"setget\".");
						}
						member.setter = tokenizer->get_token_literal();
						tokenizer->advance();
					}

					if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
						tokenizer->advance();
						if (!tokenizer->is_token_literal(0)) {
							_set_error("Expected an identifier for the getter function after \",\".");
						}
						member.getter = tokenizer->get_token_literal();
						tokenizer->advance();
					}
				}

				// Added only after its value has been parsed, so the member is not yet in the list
				// while its own expression is read.
				p_class->variables.push_back(member);

				if (!_end_statement()) {
					_set_end_statement_error("var");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_CONST: {
				ClassNode::Constant constant;

				tokenizer->advance();
				if (!tokenizer->is_token_literal(0, true)) {
					_set_error("Expected an identifier for the constant.");
					return;
				}

				const StringName const_id = tokenizer->get_token_literal();
				// Kept because the expression may move the tokenizer on to later lines; errors
				// about the constant should name the line of its declaration.
				const int line = tokenizer->get_token_line();

				if (current_class->constant_expressions.has(const_id)) {
					_set_error("Constant \"" + String(const_id) + "\" already exists in this class (at line " +
							itos(current_class->constant_expressions[const_id].expression->line) + ").");
					return;
				}
				for (int i = 0; i < current_class->variables.size(); i++) {
					if (current_class->variables[i].identifier == const_id) {
						_set_error("A variable named \"" + String(const_id) + "\" already exists in this class (at line " +
								itos(current_class->variables[i].line) + ").");
						return;
					}
				}
				for (int i = 0; i < current_class->subclasses.size(); i++) {
					if (current_class->subclasses[i]->name == const_id) {
						_set_error("A class named \"" + String(const_id) + "\" already exists in this class (at line " +
								itos(current_class->subclasses[i]->line) + ").");
						return;
					}
				}

				tokenizer->advance();

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON) {
					// As with variables, ":=" leaves the type unset and consumes only the colon,
					// so that "=" is found below.
					if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
						constant.type = DataType();
						tokenizer->advance();
					} else if (!_parse_type(constant.type)) {
						_set_error("Expected a type for the class constant.");
						return;
					}
				}

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_ASSIGN) {
					_set_error("Constants must be assigned immediately.");
					return;
				}

				tokenizer->advance();

				// Parsed as in a static function, because a constant belongs to the class and has
				// no instance to read from.
				Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
				if (!subexpr) {
					if (_recover_from_completion()) {
						break;
					}
					return;
				}

				// The expression must have been reduced to a single constant node; one that still
				// needs evaluation at run time is refused.
				if (subexpr->type != Node::TYPE_CONSTANT) {
					_set_error("Expected a constant expression.", line);
					return;
				}
				// The duplicate checks report the line of the constant's expression, so it is set
				// to the line of the declaration.
				subexpr->line = line;
				constant.expression = subexpr;

				p_class->constant_expressions.insert(const_id, constant);

				if (!_end_statement()) {
					_set_end_statement_error("const");
					return;
				}
			} break;
			case ZVScriptTokenizer::TK_ENUM: {
				// A named enum becomes one constant that holds a dictionary of its entries: enum E
				// { A, B } gives E = {"A": 0, "B": 1}. The entries of an unnamed enum become
				// constants of the class themselves, and the dictionary stays unused.
				Dictionary enum_dict;
				const int enum_line = tokenizer->get_token_line();

				tokenizer->advance();
				StringName enum_name;
				if (tokenizer->is_token_literal(0, true)) {
					enum_name = tokenizer->get_token_literal();

					if (current_class->constant_expressions.has(enum_name)) {
						_set_error("A constant named \"" + String(enum_name) + "\" already exists in this class (at line " +
								itos(current_class->constant_expressions[enum_name].expression->line) + ").");
						return;
					}
					for (int i = 0; i < current_class->variables.size(); i++) {
						if (current_class->variables[i].identifier == enum_name) {
							_set_error("A variable named \"" + String(enum_name) + "\" already exists in this class (at line " +
									itos(current_class->variables[i].line) + ").");
							return;
						}
					}
					for (int i = 0; i < current_class->subclasses.size(); i++) {
						if (current_class->subclasses[i]->name == enum_name) {
							_set_error("A class named \"" + String(enum_name) + "\" already exists in this class (at line " +
									itos(current_class->subclasses[i]->line) + ").");
							return;
						}
					}

					tokenizer->advance();
				}
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_BRACE_OPEN) {
					_set_error("Expected \"{\" in the enum declaration.");
					return;
				}
				tokenizer->advance();

				int32_t last_assign = -1; // the next implicit value counts on from here
				while (true) {
					// Newlines between entries are skipped, and the closing brace is tested before
					// each entry, so an empty enum and a trailing comma are both accepted.
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
						tokenizer->advance();
					} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACE_CLOSE) {
						tokenizer->advance();
						break;
					} else {
						if (!tokenizer->is_token_literal(0, true)) {
							if (tokenizer->get_token() == ZVScriptTokenizer::TK_EOF) {
								_set_error("Unexpected end of file.");
							} else {
								_set_error(String("Unexpected ") + ZVScriptTokenizer::get_token_name(tokenizer->get_token()) +
										", expected an identifier.");
							}
							return;
						}

						const StringName const_id = tokenizer->get_token_literal();
						tokenizer->advance();

						ConstantNode *enum_value_expr;

						if (tokenizer->get_token() == ZVScriptTokenizer::TK_ASSIGN) {
							tokenizer->advance();

							Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
							if (!subexpr) {
								if (_recover_from_completion()) {
									// This leaves the loop over the entries, not the whole case: a
									// named enum is still registered below with the entries read
									// so far.
									break;
								}
								return;
							}

							if (subexpr->type != Node::TYPE_CONSTANT) {
								_set_error("Expected a constant expression.");
								return;
							}

							enum_value_expr = static_cast<ConstantNode *>(subexpr);
							if (enum_value_expr->value.get_type() != Variant::INT) {
								_set_error("Expected an integer value for \"enum\".");
								return;
							}

							// An explicit value moves the counter for those that follow: enum { A,
							// B = 5, C } gives A = 0, B = 5 and C = 6. The entry itself keeps the
							// value of its own node.
							last_assign = int32_t(int64_t(enum_value_expr->value));
						} else {
							// The addition is done unsigned because signed overflow is undefined
							// in C++. After 2147483647 the next implicit value wraps to
							// -2147483648.
							last_assign = int32_t(uint32_t(last_assign) + 1u);
							enum_value_expr = alloc_node<ConstantNode>();
							enum_value_expr->value = last_assign;
							enum_value_expr->datatype = _type_from_value(enum_value_expr->value);
						}

						if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
							tokenizer->advance();
						} else if (tokenizer->is_token_literal(0, true)) {
							_set_error("Unexpected identifier.");
							return;
						}

						if (enum_name != StringName()) {
							enum_dict[String(const_id)] = enum_value_expr->value;
						} else {
							// Entries of an unnamed enum share their names with the class, so they
							// go through the same checks as a "const" declaration. Entries of a
							// named enum live in its dictionary and need none of this.
							if (current_class->constant_expressions.has(const_id)) {
								_set_error("A constant named \"" + String(const_id) + "\" already exists in this class (at line " +
										itos(current_class->constant_expressions[const_id].expression->line) + ").");
								return;
							}
							for (int i = 0; i < current_class->variables.size(); i++) {
								if (current_class->variables[i].identifier == const_id) {
									_set_error("A variable named \"" + String(const_id) + "\" already exists in this class (at line " +
											itos(current_class->variables[i].line) + ").");
									return;
								}
							}
							for (int i = 0; i < current_class->subclasses.size(); i++) {
								if (current_class->subclasses[i]->name == const_id) {
									_set_error("A class named \"" + String(const_id) + "\" already exists in this class (at line " +
											itos(current_class->subclasses[i]->line) + ").");
									return;
								}
							}

							ClassNode::Constant constant;
							constant.type.has_type = true;
							constant.type.kind = DataType::BUILTIN;
							constant.type.builtin_type = Variant::INT;
							constant.expression = enum_value_expr;
							p_class->constant_expressions.insert(const_id, constant);
						}
					}
				}

				if (enum_name != StringName()) {
					// Registered after the last entry, so the enum's own name is not yet a
					// constant of the class while the values of its entries are parsed.
					ClassNode::Constant enum_constant;
					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = enum_dict;
					cn->datatype = _type_from_value(cn->value);
					// The line of the "enum" keyword, which later duplicate errors report for this
					// name.
					cn->line = enum_line;

					enum_constant.expression = cn;
					enum_constant.type = cn->datatype;
					p_class->constant_expressions.insert(enum_name, enum_constant);
				}

				if (!_end_statement()) {
					_set_end_statement_error("enum");
					return;
				}
			} break;
			default: {
				// A bare identifier is an error at class level, but it may be a word still being
				// typed. The completion state is filled in before the error stops the parse, so
				// that the position and its surrounding class are known.
				if (token == ZVScriptTokenizer::TK_IDENTIFIER) {
					completion_type = COMPLETION_IDENTIFIER;
					completion_class = current_class;
					completion_function = current_function;
					completion_line = tokenizer->get_token_line();
					completion_block = current_block;
					completion_ident_is_call = false;
					completion_found = true;
				}
				_set_error(String("Unexpected token: ") + ZVScriptTokenizer::get_token_name(tokenizer->get_token()) + ":" +
						(token == ZVScriptTokenizer::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String()));
				return;
			}
		}
	}
}
