#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "core/variant.h"

namespace {

// A counted link that writes what happens to it into a shared log: "pre" when told it is
// about to go, "dtor" as its destructor starts, "end" once its members (and so the values
// it holds) are gone. May keep itself alive once.
class LinkProbe : public Reference {
	// Declared first, destroyed last: it marks the end of the members' release.
	struct EndMark {
		LinkProbe *owner;
		~EndMark() {
			if (owner->log) {
				owner->log->push_back("end " + owner->name);
			}
		}
	} end_mark{ this };

public:
	std::vector<std::string> *log;
	std::string name;
	Variant next;
	bool keep_alive = false;

	LinkProbe(std::vector<std::string> *p_log, const std::string &p_name) :
			log(p_log), name(p_name) {}
	~LinkProbe() override {
		if (log) {
			log->push_back("dtor " + name);
		}
	}

protected:
	void dispatch_notification(int p_what, bool) override {
		if (p_what == NOTIFICATION_PREDELETE && log) {
			log->push_back("pre " + name);
			if (keep_alive) {
				keep_alive = false;
				cancel_deletion();
			}
		}
	}
};

Variant make_link(std::vector<std::string> *p_log, const std::string &p_name, LinkProbe **r_raw = nullptr) {
	LinkProbe *raw = new_object<LinkProbe>(p_log, p_name);
	if (r_raw) {
		*r_raw = raw;
	}
	return Variant(Ref<LinkProbe>(raw));
}

} // namespace

// An ordinary release, a few links of every kind deep, runs each link's pre-delete step
// and destructor as the release reaches it, depth first: a link's values go inside its own
// destruction, before its end, in the order the link holds them (array elements in index
// order, a dictionary's keys before its values, an object's members before its metadata).
TEST(ReleaseOrder, ShortChainRunsItsStepsDepthFirst) {
	std::vector<std::string> log;
	const uint64_t blocks = Memory::get_live_blocks();
	Variant head;
	{
		LinkProbe *a = nullptr;
		LinkProbe *c = nullptr;
		LinkProbe *d = nullptr;
		head = make_link(&log, "A", &a);
		Variant c_link = make_link(&log, "C", &c);
		Variant d_link = make_link(&log, "D", &d);
		Array d_next;
		d_next.push_back(make_link(&log, "E"));
		d->next = d_next;
		c->set_meta("next", d_link);
		c->next = make_link(&log, "F");
		Dictionary in_a;
		in_a["k"] = c_link;
		Array a_next;
		a_next.push_back(make_link(&log, "B"));
		a_next.push_back(in_a);
		a->next = a_next;
	}
	ASSERT_TRUE(log.empty());
	head = Variant();
	const std::vector<std::string> expected = {
		"pre A", "dtor A", //
		"pre B", "dtor B", "end B", //
		"pre C", "dtor C", //
		"pre F", "dtor F", "end F", //
		"end C", // C's members are gone; its metadata goes with the base object, after.
		"pre D", "dtor D", //
		"pre E", "dtor E", "end E", //
		"end D", //
		"end A", //
	};
	EXPECT_EQ(log, expected);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

// A link whose pre-delete step keeps it stays alive with everything it holds; the links
// before it go as usual. It goes, with its own chain, when freed later.
TEST(ReleaseOrder, KeptLinkKeepsItsChain) {
	std::vector<std::string> log;
	const uint64_t blocks = Memory::get_live_blocks();
	LinkProbe *b = nullptr;
	{
		LinkProbe *a = nullptr;
		Variant head = make_link(&log, "A", &a);
		a->next = make_link(&log, "B", &b);
		b->next = make_link(&log, "C");
		b->keep_alive = true;
		head = Variant();
	}
	const std::vector<std::string> kept = { "pre A", "dtor A", "pre B", "end A" };
	EXPECT_EQ(log, kept);
	log.clear();
	free_object(b);
	const std::vector<std::string> freed = { "pre B", "dtor B", "pre C", "dtor C", "end C", "end B" };
	EXPECT_EQ(log, freed);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}
