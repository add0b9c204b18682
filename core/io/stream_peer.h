#ifndef ZARVO_STREAM_PEER_H
#define ZARVO_STREAM_PEER_H

#include "core/reference.h"

// A byte stream to another party. put_data and get_data block until every byte has gone
// or arrived; the partial forms move what they can without blocking.
class StreamPeer : public Reference {
	ZARVO_CLASS(StreamPeer, Reference);

public:
	virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;
	virtual int get_available_bytes() const = 0;

	StreamPeer() {}
};

#endif // ZARVO_STREAM_PEER_H
