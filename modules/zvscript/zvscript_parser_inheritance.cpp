// The "extends" clause and the resolution of each class's base.

#include "core/io/resource_loader.h"
#include "core/project_settings.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

void ZVScriptParser::_parse_extends(ClassNode *p_class) {
	if (p_class->extends_used) {
		_set_error("\"extends\" can only be present once per script.");
		return;
	}

	if (!p_class->constant_expressions.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() ||
			!p_class->variables.empty()) {
		_set_error("\"extends\" must be used before anything else.");
		return;
	}

	p_class->extends_used = true;

	tokenizer->advance();

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
		p_class->extends_class.push_back(Variant::get_type_name(Variant::OBJECT));
		tokenizer->advance();
		return;
	}

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_CONSTANT) {
		const Variant constant = tokenizer->get_token_constant();
		if (constant.get_type() != Variant::STRING) {
			_set_error("\"extends\" constant must be a string.");
			return;
		}

		p_class->extends_file = String(constant);
		tokenizer->advance();

		String path = constant;
		if (path.is_rel_path()) {
			path = base_path.plus_file(path).simplify_path();
		}
		dependencies.push_back(path);

		if (tokenizer->get_token() != ZVScriptTokenizer::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}

	bool first = true;
	while (true) {
		switch (tokenizer->get_token()) {
			case ZVScriptTokenizer::TK_IDENTIFIER: {
				const StringName identifier = tokenizer->get_token_identifier();
				p_class->extends_class.push_back(identifier);
			} break;
			case ZVScriptTokenizer::TK_CURSOR:
			case ZVScriptTokenizer::TK_PERIOD:
				break;
			default: {
				if (first) {
					_set_error("Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class).");
				}
				return;
			}
		}

		first = false;

		if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_CURSOR) {
			completion_cursor = StringName();
			completion_type = COMPLETION_EXTENDS;
			completion_class = current_class;
			completion_function = current_function;
			completion_line = tokenizer->get_token_line();
			completion_block = current_block;
			completion_ident_is_call = false;
			completion_found = true;
			tokenizer->advance();
		}

		tokenizer->advance();
	}
}

void ZVScriptParser::_determine_inheritance(ClassNode *p_class, bool p_recursive) {
	if (p_class->base_type.has_type) {
		// Already resolved: only the inner classes may be left.
	} else if (!p_class->extends_used) {
		p_class->base_type.has_type = true;
		p_class->base_type.kind = DataType::NATIVE;
		p_class->base_type.native_type = "Reference";
	} else {
		Ref<ZVScript> script;
		StringName native;
		ClassNode *base_class = nullptr;

		String path = p_class->extends_file;
		if (!path.empty()) {
			if (!path.is_abs_path()) {
				if (base_path.empty() || base_path.is_rel_path()) {
					_set_error("Couldn't resolve relative path for the parent class: " + path, p_class->line);
					return;
				}
				path = base_path.plus_file(path).simplify_path();
			}
			script = ResourceLoader::load(path);
			if (script.is_null()) {
				_set_error("Couldn't load the base class: " + path, p_class->line);
				return;
			}
			if (!script->is_valid()) {
				_set_error("Script isn't fully loaded (cyclic preload?): " + path, p_class->line);
				return;
			}

			for (int i = 0; i < p_class->extends_class.size(); i++) {
				const StringName sub = p_class->extends_class[i];
				const Map<StringName, Ref<ZVScript>>::Element *E = script->subclasses.find(sub);
				if (!E) {
					_set_error("Couldn't find the subclass: " + String(sub), p_class->line);
					return;
				}
				script = E->get();
			}
		} else {
			if (p_class->extends_class.empty()) {
				_set_error("Parser bug: undecidable inheritance.", p_class->line);
				ERR_FAIL();
			}

			StringName base = p_class->extends_class[0];
			int extend_iter = 1;

			if (ScriptLanguageRegistry::is_global_class(base)) {
				const String base_file = ScriptLanguageRegistry::get_global_class_path(base);
				script = ResourceLoader::load(base_file);
				if (script.is_null()) {
					_set_error("The class \"" + String(base) +
									"\" couldn't be fully loaded (script error or cyclic dependency).",
							p_class->line);
					return;
				}
			} else {
				bool found_autoload = false;
				ProjectSettings *settings = ProjectSettings::get_singleton();
				if (settings) {
					const Vector<String> props = settings->get_setting_names_with_prefix("autoload/");
					for (int i = 0; i < props.size(); i++) {
						const String &s = props[i];
						const String name = s.field_at("/", 1);
						if (name != String(base)) {
							continue;
						}
						String singleton_path = settings->get_setting(s);
						if (singleton_path.begins_with("*")) {
							singleton_path = singleton_path.substr(1);
						}
						if (!singleton_path.begins_with("res://")) {
							singleton_path = "res://" + singleton_path;
						}
						script = ResourceLoader::load(singleton_path);
						if (script.is_null()) {
							_set_error("Class '" + String(base) +
											"' could not be fully loaded (script error or cyclic inheritance).",
									p_class->line);
							return;
						}
						found_autoload = true;
					}
				}

				if (!found_autoload) {
					ClassNode *p = p_class->owner;
					while (p) {
						bool found = false;
						for (int i = 0; i < p->subclasses.size(); i++) {
							if (p->subclasses[i]->name == base) {
								ClassNode *test = p->subclasses[i];
								while (test) {
									if (test == p_class) {
										_set_error("Cyclic inheritance.", p_class->line);
										return;
									}
									if (test->base_type.kind == DataType::CLASS) {
										test = test->base_type.class_type;
									} else {
										break;
									}
								}
								found = true;
								if (extend_iter < p_class->extends_class.size()) {
									// Go deeper: the next name is looked up from this class.
									base = p_class->extends_class[extend_iter++];
									p = p->subclasses[i];
								} else {
									base_class = p->subclasses[i];
								}
								break;
							}
						}
						if (base_class) {
							break;
						}
						if (found) {
							continue;
						}

						if (p->constant_expressions.has(base)) {
							if (p->constant_expressions[base].expression->type != Node::TYPE_CONSTANT) {
								_set_error("Couldn't resolve the constant \"" + String(base) + "\".", p_class->line);
								return;
							}
							const ConstantNode *cn = static_cast<const ConstantNode *>(p->constant_expressions[base].expression);
							script = Ref<ZVScript>::from_variant(cn->value);
							if (script.is_null()) {
								_set_error("Constant isn't a class: " + String(base), p_class->line);
								return;
							}
							break;
						}

						p = p->owner;
					}
				}

				if (script.is_null() && !base_class) {
					if (p_class->extends_class.size() > 1) {
						_set_error("Invalid inheritance (unknown class + subclasses).", p_class->line);
						return;
					}
					ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
					if (language && language->global_indices.has(base)) {
						native = base;
					} else {
						_set_error("Unknown class: \"" + String(base) + "\"", p_class->line);
						return;
					}
				}
			}

			if (script.is_valid() && !base_class) {
				String ident = base;
				for (int i = extend_iter; i < p_class->extends_class.size(); i++) {
					const StringName subclass = p_class->extends_class[i];
					ident += ("." + String(subclass));

					const Map<StringName, Ref<ZVScript>>::Element *sub = script->subclasses.find(subclass);
					if (sub) {
						script = sub->get();
						continue;
					}
					const Map<StringName, Variant>::Element *c = script->constants.find(subclass);
					if (c) {
						Ref<ZVScript> new_base_class = Ref<ZVScript>::from_variant(c->get());
						if (new_base_class.is_null()) {
							_set_error("Constant isn't a class: " + ident, p_class->line);
							return;
						}
						script = new_base_class;
						continue;
					}
					_set_error("Couldn't find the subclass: " + ident, p_class->line);
					return;
				}
			}
		}

		if (base_class) {
			p_class->base_type.has_type = true;
			p_class->base_type.kind = DataType::CLASS;
			p_class->base_type.class_type = base_class;
		} else if (script.is_valid()) {
			p_class->base_type.has_type = true;
			p_class->base_type.kind = DataType::ZVSCRIPT;
			p_class->base_type.script_type = script;
			p_class->base_type.native_type = script->get_instance_base_type();
		} else if (native != StringName()) {
			p_class->base_type.has_type = true;
			p_class->base_type.kind = DataType::NATIVE;
			p_class->base_type.native_type = native;
		} else {
			_set_error("Couldn't determine inheritance.", p_class->line);
			return;
		}
	}

	if (p_recursive) {
		for (int i = 0; i < p_class->subclasses.size(); i++) {
			_determine_inheritance(p_class->subclasses[i], p_recursive);
			if (error_set) {
				return;
			}
		}
	}
}
