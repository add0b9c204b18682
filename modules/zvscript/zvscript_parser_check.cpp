// The passes over the finished tree that run before the compiler: the rewrite of match
// statements into conditions, in every function body and every nested block.

#include "modules/zvscript/zvscript_parser.h"

ZVScriptParser::DataType ZVScriptParser::_reduce_node_type(Node *p_node) {
	DataType type;
	switch (p_node->type) {
		case Node::TYPE_CONSTANT:
		case Node::TYPE_ARRAY:
		case Node::TYPE_DICTIONARY:
			type = p_node->get_datatype();
			break;
		case Node::TYPE_IDENTIFIER: {
			const IdentifierNode *id = static_cast<const IdentifierNode *>(p_node);
			if (id->declared_block && id->declared_block->variables.has(id->name)) {
				type = id->declared_block->variables[id->name]->get_datatype();
			}
		} break;
		default:
			break;
	}
	// A type written but not yet resolved to a class says nothing here.
	if (type.has_type && type.kind == DataType::UNRESOLVED) {
		return DataType();
	}
	return type;
}

void ZVScriptParser::_check_block_statements(BlockNode *p_block) {
	if (!_enter_nesting()) {
		return;
	}
	for (List<Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		if (error_set) {
			break;
		}
		Node *statement = E->get();
		if (statement->type == Node::TYPE_CONTROL_FLOW) {
			ControlFlowNode *cf = static_cast<ControlFlowNode *>(statement);
			if (cf->cf_type == ControlFlowNode::CF_MATCH && cf->match) {
				_transform_match_statment(cf->match);
			}
		}
	}

	// The sub-blocks come after the block's own statements, so a match branch's body is
	// checked with its bindings already assigned.
	for (List<BlockNode *>::Element *E = p_block->nested_blocks.front(); E && !error_set; E = E->next()) {
		BlockNode *previous = current_block;
		current_block = E->get();
		_check_block_statements(E->get());
		current_block = previous;
	}
	_exit_nesting();
}

void ZVScriptParser::_check_class_function_bodies(ClassNode *p_class) {
	if (!_enter_nesting()) {
		return;
	}
	ClassNode *previous_class = current_class;
	current_class = p_class;
	for (int i = 0; i < p_class->functions.size() && !error_set; i++) {
		current_function = p_class->functions[i];
		current_block = current_function->body;
		_check_block_statements(current_block);
		current_function = nullptr;
		current_block = nullptr;
	}
	for (int i = 0; i < p_class->subclasses.size() && !error_set; i++) {
		for (int j = 0; j < p_class->subclasses[i]->static_functions.size() && !error_set; j++) {
			current_function = p_class->subclasses[i]->static_functions[j];
			current_block = current_function->body;
			current_class = p_class->subclasses[i];
			_check_block_statements(current_block);
			current_class = p_class;
			current_function = nullptr;
			current_block = nullptr;
		}
		_check_class_function_bodies(p_class->subclasses[i]);
	}
	current_class = previous_class;
	_exit_nesting();
}
