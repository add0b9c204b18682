#include "servers/server_lock.h"

#include "core/object.h"

std::mutex ServerLock::mutex;

ServerLock::Released::Released() :
		saved_depth(depth) {
	if (saved_depth) {
		depth = 0;
		mutex.unlock();
	}
}

ServerLock::Released::~Released() {
	if (saved_depth) {
		mutex.lock();
		depth = saved_depth;
	}
}

void ServerLock::call_unlocked(Object *p_receiver, const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	Released released;
	Object::WorkScope work(p_receiver);
	p_receiver->call(p_method, p_args, p_argcount, r_error);
}
