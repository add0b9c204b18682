#ifndef ZARVO_OS_UNIX_H
#define ZARVO_OS_UNIX_H

#include "core/os/os.h"

// The POSIX layer of the platform: clocks and sleeping on this machine.
class OS_Unix : public OS {
	uint64_t _clock_start = 0;

	void _setup_clock();

public:
	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;

	virtual uint64_t get_ticks_usec() const override;
	virtual uint64_t get_unix_time() const override;
	virtual void delay_usec(uint32_t p_usec) const override;

	OS_Unix();
	virtual ~OS_Unix() override;
};

#endif // ZARVO_OS_UNIX_H
