// Does nothing: an empty main that returns 0, meaning success.
int main(){}
