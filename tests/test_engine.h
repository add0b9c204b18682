#ifndef ZARVO_TEST_ENGINE_H
#define ZARVO_TEST_ENGINE_H

// Brings up what every test expects to exist (the platform object with its logger, the
// interned-name table) before the first test, and takes it down after the last.
void test_engine_setup();
void test_engine_teardown();

#endif // ZARVO_TEST_ENGINE_H
