// The node paths a node suggests for the first argument of has_node and get_node.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/main/node.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Lines;

Lines lines_of(const List<String> &p_list) {
	Lines lines;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		lines.push_back(E->get().utf8().get_data());
	}
	return lines;
}

} // namespace

TEST(NodeArgumentOptionsTest, OwnedNodesOfTheSubtreeAreOfferedAsQuotedPaths) {
	// Base(Alpha(Beta), Gamma, Code(Hidden), Sub(Inner)): Code was added by code without an
	// owner; Inner belongs to the sub-scene rooted at Sub. The base itself has no owner.
	Node *base = new_recorder("Base");
	Node *alpha = new_recorder("Alpha");
	Node *beta = new_recorder("Beta");
	Node *gamma = new_recorder("Gamma");
	Node *code = new_recorder("Code");
	Node *hidden = new_recorder("Hidden");
	Node *sub = new_recorder("Sub");
	Node *inner = new_recorder("Inner");
	base->add_child(alpha);
	alpha->add_child(beta);
	base->add_child(gamma);
	base->add_child(code);
	code->add_child(hidden);
	base->add_child(sub);
	sub->add_child(inner);
	for (Node *owned : { alpha, beta, gamma, hidden, sub }) {
		owned->set_owner(base);
	}
	inner->set_owner(sub);

	const Lines all = { "\".\"", "\"Alpha\"", "\"Alpha/Beta\"", "\"Gamma\"", "\"Sub\"", "\"Sub/Inner\"" };
	const struct {
		const Node *asked;
		const char *function;
		int index;
		Lines expected;
	} cases[] = {
		{ base, "get_node", 0, all },
		{ base, "has_node", 0, all },
		{ base, "get_node", 1, {} },
		{ base, "get_node_or_null", 0, {} },
		{ base, "Get_Node", 0, {} },
		{ base, "GET_NODE", 0, {} },
		{ base, "get_nod", 0, {} },
		// Asked from inside: paths are relative to the node asked, which is always offered.
		{ alpha, "get_node", 0, { "\".\"", "\"Beta\"" } },
		{ code, "get_node", 0, { "\".\"", "\"Hidden\"" } },
		{ beta, "has_node", 0, { "\".\"" } },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		List<String> options;
		c.asked->list_argument_options(c.function, c.index, &options);
		EXPECT_EQ(lines_of(options), c.expected) << c.function << " " << c.index;
		EXPECT_EQ(capture.count(), 0u);
	}

	// What the list already holds stays in front; nothing is sorted or made unique.
	List<String> options;
	options.push_back("\"Gamma\"");
	gamma->list_argument_options("get_node", 0, &options);
	EXPECT_EQ(lines_of(options), (Lines{ "\"Gamma\"", "\".\"" }));

	// Scripts see the same answer through the object's interface.
	List<String> through_object;
	static_cast<const Object *>(base)->list_argument_options("get_node", 0, &through_object);
	EXPECT_EQ(lines_of(through_object), all);

	free_object(base);
}
