#ifndef ZARVO_TEST_ZVSCRIPT_ENVIRONMENT_H
#define ZARVO_TEST_ZVSCRIPT_ENVIRONMENT_H

// What a parse needs around it: the value types' method tables, a few engine classes and
// the language object with its global table. Set up once for the whole test program.
class ZVScriptTestEnvironment {
public:
	static void ensure();
};

#endif // ZARVO_TEST_ZVSCRIPT_ENVIRONMENT_H
