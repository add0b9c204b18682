#ifndef ZARVO_MAIN_LOOP_H
#define ZARVO_MAIN_LOOP_H

// Whatever the frame loop drives. The platform owns the one main loop of a run and
// deletes it; the frame hooks (init, iteration, idle, finish) come with the object model,
// so far only ownership exists.
class MainLoop {
public:
	virtual ~MainLoop() {}
};

#endif // ZARVO_MAIN_LOOP_H
