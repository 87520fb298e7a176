// The translation unit that owns the test programs' precompiled header
// (orvex_test_pch in tests/CMakeLists.txt); it holds nothing else.
