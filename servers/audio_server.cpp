#include "servers/audio_server.h"

#include "core/class_db.h"

AudioDriver *AudioDriver::singleton = nullptr;

AudioDriver::~AudioDriver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

AudioServer *AudioServer::singleton = nullptr;

void AudioServer::init() {
	initialized = true;
}

void AudioServer::update() {
	update_depth++;
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
		const CallbackItem item = e->get();
		if (item.callback) {
			item.callback(item.userdata);
		}
	}
	update_depth--;
	if (update_depth == 0) {
		erase_emptied_callbacks();
	}
}

void AudioServer::erase_emptied_callbacks() {
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e;) {
		List<CallbackItem>::Element *next = e->next();
		if (!e->get().callback) {
			update_callbacks.erase(e);
		}
		e = next;
	}
}

void AudioServer::load_default_bus_layout() {
	// Buses come with the audio subsystem: there is no layout to load yet, so the one
	// master bus a layout would start from is all there is.
}

void AudioServer::finish() {
	if (update_depth > 0) {
		// Called from a callback: the running update still walks the list.
		for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
			e->get().callback = nullptr;
		}
	} else {
		update_callbacks.clear();
	}
	initialized = false;
}

double AudioServer::get_output_latency() const {
	AudioDriver *driver = AudioDriver::get_singleton();
	return driver ? double(driver->get_latency()) : 0.0;
}

void AudioServer::add_update_callback(AudioCallback p_callback, void *p_userdata) {
	ERR_FAIL_NULL(p_callback);
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	update_callbacks.push_back(item);
}

void AudioServer::remove_update_callback(AudioCallback p_callback, void *p_userdata) {
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
		if (e->get() == item) {
			if (update_depth > 0) {
				e->get().callback = nullptr;
			} else {
				update_callbacks.erase(e);
			}
			return;
		}
	}
}

AudioServer::AudioServer() {
	if (!singleton) {
		singleton = this;
	}
}

AudioServer::~AudioServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
