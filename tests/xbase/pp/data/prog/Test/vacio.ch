// an include folder of the program's tests
