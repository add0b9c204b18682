/*
 * Runs the resolver against a fake whose answers carry the number of the look-up that made them,
 * so a cached answer and a fresh one can be told apart by their last octet. Names go in directly
 * or through the queue, whose items are looked up on another thread and then polled by id. A gate
 * that the tests close holds that thread inside a look-up, which makes full queues and slots
 * erased mid-look-up repeatable. The fake also supplies fixed interfaces for the address lists.
 * Each test makes its own resolver, so counts and ids start afresh.
 */
#include "core/io/ip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/class_db.h"
#include "tests/test_utils.h"

namespace {

// Answers "good.host" (and "slow.host" once the gate opens) with 10.0.0.N, N the call
// count; every other name fails.
class FakeIP : public IP {
	ZARVO_CLASS(FakeIP, IP);

public:
	std::atomic<int> calls{ 0 };
	std::mutex gate_mutex;
	std::condition_variable gate_cv;
	bool gate_open = true;
	std::atomic<int> waiting_at_gate{ 0 };

	IP_Address _resolve_hostname(const String &p_hostname, Type p_type) override {
		(void)p_type;
		// Counted before the name is checked, so failed look-ups use up a number as well.
		const int n = ++calls;
		if (p_hostname == "slow.host") {
			std::unique_lock<std::mutex> lock(gate_mutex);
			// Raised under the lock before waiting: with the gate closed, a reading of 1 tells a
			// test that the look-up has begun and can't finish.
			waiting_at_gate++;
			// The wait gives up gate_mutex while it blocks, so open_gate() can take it; with the
			// gate open it returns at once.
			gate_cv.wait(lock, [this] { return gate_open; });
			waiting_at_gate--;
		} else if (p_hostname != "good.host") {
			return IP_Address();
		}
		IP_Address ip;
		const uint8_t bytes[4] = { 10, 0, 0, uint8_t(n) };
		ip.assign_ipv4(bytes);
		return ip;
	}
	void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override {
		Interface_Info a;
		a.name = "a0";
		a.name_friendly = "first";
		a.index = "1";
		a.ip_addresses.push_back(IP_Address(String("10.0.0.1")));
		a.ip_addresses.push_back(IP_Address(String("::1")));
		(*r_interfaces)["a0"] = a;
		Interface_Info b;
		b.name = "b0";
		b.index = "2";
		b.ip_addresses.push_back(IP_Address(String("192.168.0.1")));
		(*r_interfaces)["b0"] = b;
	}
	void open_gate(bool p_open) {
		std::lock_guard<std::mutex> lock(gate_mutex);
		// Changed under the mutex, or a waiter that had just seen the gate closed could miss the
		// notification and sleep on.
		gate_open = p_open;
		gate_cv.notify_all();
	}
};

class IPEnvironment : public ::testing::Environment {
public:
	void SetUp() override { FakeIP::register_class_entry(); }
};

// Initialised before the tests run, which puts the registration ahead of them all. GoogleTest owns
// the environment and deletes it.
const ::testing::Environment *const ip_environment = ::testing::AddGlobalTestEnvironment(new IPEnvironment);

// Polls a queued item until it leaves the waiting state, bounded to about two seconds.
IP::ResolverStatus wait_for(IP *p_ip, IP::ResolverID p_id) {
	for (int i = 0; i < 2000; i++) {
		const IP::ResolverStatus s = p_ip->get_resolve_item_status(p_id);
		if (s != IP::RESOLVER_STATUS_WAITING) {
			return s;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// Still waiting after the last poll: the caller's comparison fails instead of the test
	// hanging.
	return IP::RESOLVER_STATUS_WAITING;
}

class IPTest : public ::testing::Test {
protected:
	FakeIP *ip = nullptr;
	void SetUp() override {
		if (IP::get_singleton()) {
			GTEST_SKIP() << "a platform resolver is installed";
		}
		ip = new_object<FakeIP>();
	}
	void TearDown() override {
		if (ip) {
			// Opened before the object is freed, so that a look-up still held at the gate can
			// return; tests may end with it closed.
			ip->open_gate(true);
			free_object(ip);
		}
		EXPECT_EQ(IP::get_singleton(), nullptr);
	}
};

} // namespace

TEST_F(IPTest, CacheKeepsOnlyValidAnswersPerFamily) {
	EXPECT_EQ(String(ip->resolve_hostname("good.host")), String("10.0.0.1"));
	EXPECT_EQ(String(ip->resolve_hostname("good.host")), String("10.0.0.1"));
	// The second request came from the cache. The two failures below aren't kept, so they are
	// look-ups 2 and 3, and the IPv4 request after them is number 4.
	EXPECT_EQ(ip->calls, 1);
	EXPECT_FALSE(ip->resolve_hostname("bad.host").is_valid());
	EXPECT_FALSE(ip->resolve_hostname("bad.host").is_valid());
	EXPECT_EQ(ip->calls, 3);

	// Another family is another entry; clearing the host drops both.
	EXPECT_EQ(String(ip->resolve_hostname("good.host", IP::TYPE_IPV4)), String("10.0.0.4"));
	ip->clear_cache("good.host");
	EXPECT_EQ(String(ip->resolve_hostname("good.host")), String("10.0.0.5"));
	EXPECT_EQ(String(ip->resolve_hostname("good.host", IP::TYPE_IPV4)), String("10.0.0.6"));
	ip->clear_cache();
	EXPECT_EQ(String(ip->resolve_hostname("good.host")), String("10.0.0.7"));
}

TEST_F(IPTest, QueuedItemsResolveOnTheThread) {
	const IP::ResolverID good = ip->resolve_hostname_queue_item("good.host");
	const IP::ResolverID bad = ip->resolve_hostname_queue_item("bad.host");
	EXPECT_EQ(good, 0);
	EXPECT_EQ(bad, 1);
	EXPECT_EQ(wait_for(ip, good), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(wait_for(ip, bad), IP::RESOLVER_STATUS_ERROR);
	EXPECT_EQ(String(ip->get_resolve_item_address(good)), String("10.0.0.1"));

	// A cached name is done at once, in the first free slot.
	ip->erase_resolve_item(good);
	// Slot 0 was just freed while the failed item still holds slot 1.
	EXPECT_EQ(ip->resolve_hostname_queue_item("good.host"), good);
	EXPECT_EQ(ip->get_resolve_item_status(good), IP::RESOLVER_STATUS_DONE);
	ip->erase_resolve_item(good);
	ip->erase_resolve_item(bad);
}

TEST_F(IPTest, QueueLimitsAndBadIds) {
	// With the gate closed no item can finish, so the loop fills slots 0 to 31 and the next
	// request finds none free.
	ip->open_gate(false);
	std::vector<IP::ResolverID> ids;
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
		ids.push_back(ip->resolve_hostname_queue_item("slow.host"));
		EXPECT_EQ(ids.back(), i);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(ip->resolve_hostname_queue_item("slow.host"), IP::RESOLVER_INVALID_ID);
		EXPECT_TRUE(capture.has_condition("Out of resolver queries"));
	}
	{
		ReportCapture capture;
		// The last valid id is 31, so 32 is the first one out of range. Each of these three calls
		// makes one report.
		EXPECT_EQ(ip->get_resolve_item_status(32), IP::RESOLVER_STATUS_NONE);
		EXPECT_EQ(ip->get_resolve_item_status(-1), IP::RESOLVER_STATUS_NONE);
		EXPECT_FALSE(ip->get_resolve_item_address(32).is_valid());
		EXPECT_EQ(capture.count(), 3u);
	}
	{
		// The thread is inside a look-up; queries still answer at once.
		ReportCapture capture;
		EXPECT_EQ(ip->get_resolve_item_status(0), IP::RESOLVER_STATUS_WAITING);
		EXPECT_FALSE(ip->get_resolve_item_address(0).is_valid());
		EXPECT_TRUE(capture.has_condition("Resolve of 'slow.host'' didn't complete yet."));
	}
	for (IP::ResolverID id : ids) {
		ip->erase_resolve_item(id);
	}
}

TEST_F(IPTest, ErasedSlotReusedDuringALookUpNeverGetsTheOldAnswer) {
	ip->open_gate(false);
	const IP::ResolverID id = ip->resolve_hostname_queue_item("slow.host");
	// Waits until the thread is really inside the look-up; an earlier erase would only drop an
	// item that nobody had started on.
	for (int i = 0; i < 2000 && ip->waiting_at_gate == 0; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_EQ(ip->waiting_at_gate, 1);
	ip->erase_resolve_item(id);
	EXPECT_EQ(ip->resolve_hostname_queue_item("bad.host"), id);
	ip->open_gate(true);
	EXPECT_EQ(wait_for(ip, id), IP::RESOLVER_STATUS_ERROR);
	EXPECT_FALSE(ip->get_resolve_item_address(id).is_valid());
	ip->erase_resolve_item(id);
}

TEST_F(IPTest, SeveralThreadsQueueAndErase) {
	std::vector<std::thread> threads;
	std::atomic<int> done{ 0 };
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([this, t, &done] {
			for (int i = 0; i < 50; i++) {
				const IP::ResolverID id = ip->resolve_hostname_queue_item((i + t) % 2 ? "good.host" : "bad.host");
				if (id == IP::RESOLVER_INVALID_ID) {
					// Each thread erases its item before it queues another, so at most four slots
					// are in use at a time.
					continue;
				}
				if (i % 3 == 0) {
					wait_for(ip, id);
				}
				// Two rounds in three get here without waiting, so erasing also meets items that
				// are still queued or being looked up.
				ip->erase_resolve_item(id);
				if (i % 7 == 0) {
					ip->clear_cache("good.host");
				}
			}
			done++;
		});
	}
	for (std::thread &th : threads) {
		// The threads use both the fixture and the local counter, so they must end before either
		// goes away.
		th.join();
	}
	EXPECT_EQ(done, 4);
}

TEST_F(IPTest, LocalAddressesAndInterfacesForScripts) {
	List<IP_Address> list;
	ip->get_local_addresses(&list);
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ(String(list.front()->get()), String("192.168.0.1"));

	Variant::CallError ce;
	const Array addresses = ip->call("get_local_addresses", nullptr, 0, ce);
	ASSERT_EQ(addresses.size(), 3);
	EXPECT_EQ(addresses[0].get_type(), Variant::STRING);
	EXPECT_EQ(String(addresses[2]), String("10.0.0.1"));

	const Array interfaces = ip->call("get_local_interfaces", nullptr, 0, ce);
	ASSERT_EQ(interfaces.size(), 2);
	Dictionary first = interfaces[0];
	EXPECT_EQ(String(first["name"]), String("b0"));
	EXPECT_EQ(first["index"].get_type(), Variant::STRING);
	Dictionary second = interfaces[1];
	EXPECT_EQ(String(second["friendly"]), String("first"));
	const Array second_addresses = second["addresses"];
	// The order is reversed within an interface too: ::1 was added second and comes first.
	EXPECT_EQ(String(second_addresses[0]), String("0:0:0:0:0:0:0:1"));

	const Variant host = String("good.host");
	const Variant *args[] = { &host };
	EXPECT_EQ(ip->call("resolve_hostname", args, 1, ce), Variant(String("10.0.0.1")));
	int64_t value = 0;
	bool found = false;
	value = ClassDB::get_integer_constant("IP", "RESOLVER_MAX_QUERIES", &found);
	// Tells a missing constant from one whose value is 0.
	EXPECT_TRUE(found);
	EXPECT_EQ(value, 32);
}
