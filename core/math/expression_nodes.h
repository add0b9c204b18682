#ifndef ZARVO_EXPRESSION_NODES_H
#define ZARVO_EXPRESSION_NODES_H

// The node tree of a parsed expression, shared by the parser and the evaluator only.

#include "core/math/expression.h"
#include "core/string_name.h"

// ---- The node tree ----

struct Expression::ENode {
	enum Type {
		TYPE_INPUT,
		TYPE_CONSTANT,
		TYPE_SELF,
		TYPE_OPERATOR,
		TYPE_INDEX,
		TYPE_NAMED_INDEX,
		TYPE_ARRAY,
		TYPE_DICTIONARY,
		TYPE_CONSTRUCTOR,
		TYPE_BUILTIN_FUNC,
		TYPE_CALL
	};

	// Every node of a parse, newest first; the list owns the nodes.
	ENode *next = nullptr;
	Type type = TYPE_INPUT;
	// Height of the subtree under this node (1 for a leaf), kept below the limit so that
	// the recursive evaluation stays shallow.
	int height = 1;

	ENode() {}
	virtual ~ENode() {}
};

namespace expression_nodes {

struct InputNode : public Expression::ENode {
	int index = 0;
	InputNode() { type = TYPE_INPUT; }
};

struct ConstantNode : public Expression::ENode {
	Variant value;
	ConstantNode() { type = TYPE_CONSTANT; }
};

struct SelfNode : public Expression::ENode {
	SelfNode() { type = TYPE_SELF; }
};

struct OperatorNode : public Expression::ENode {
	Variant::Operator op = Variant::OP_ADD;
	ENode *nodes[2] = { nullptr, nullptr };
	OperatorNode() { type = TYPE_OPERATOR; }
};

struct IndexNode : public Expression::ENode {
	ENode *base = nullptr;
	ENode *index = nullptr;
	IndexNode() { type = TYPE_INDEX; }
};

struct NamedIndexNode : public Expression::ENode {
	ENode *base = nullptr;
	StringName name;
	NamedIndexNode() { type = TYPE_NAMED_INDEX; }
};

struct ArrayNode : public Expression::ENode {
	Vector<ENode *> array;
	ArrayNode() { type = TYPE_ARRAY; }
};

struct DictionaryNode : public Expression::ENode {
	// Key and value alternating.
	Vector<ENode *> dict;
	DictionaryNode() { type = TYPE_DICTIONARY; }
};

struct ConstructorNode : public Expression::ENode {
	Variant::Type data_type = Variant::NIL;
	Vector<ENode *> arguments;
	ConstructorNode() { type = TYPE_CONSTRUCTOR; }
};

struct BuiltinFuncNode : public Expression::ENode {
	int func = 0;
	Vector<ENode *> arguments;
	BuiltinFuncNode() { type = TYPE_BUILTIN_FUNC; }
};

struct CallNode : public Expression::ENode {
	ENode *base = nullptr;
	StringName method;
	Vector<ENode *> arguments;
	CallNode() { type = TYPE_CALL; }
};

inline int max_height(const Vector<Expression::ENode *> &p_nodes) {
	int h = 0;
	for (int i = 0; i < p_nodes.size(); i++) {
		h = MAX(h, p_nodes[i]->height);
	}
	return h;
}

} // namespace expression_nodes

using namespace expression_nodes;

struct Expression::ChainItem {
	bool is_op = false;
	Variant::Operator op = Variant::OP_ADD;
	Expression::ENode *node = nullptr;
};


#endif // ZARVO_EXPRESSION_NODES_H
