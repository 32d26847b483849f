/*@cc_on @set @level = (3 + 4) * 2 @*/
var s = "a,]" + /[,]]/.source + [ , /* c */ ].length;
@if (@level > 10 && !@_nosuch) s += 1; @end
