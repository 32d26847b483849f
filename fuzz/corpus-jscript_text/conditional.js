/*@cc_on @*/
var r = 0;
/*@if (@_jscript_version >= 5)
 r = [1, 2,];
@elif (@_win32) r = 1;
@else @*/
 r = 2;
/*@end @*/
