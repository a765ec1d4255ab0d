/*
 * Provides the standard proxy auto-config helper functions as one JavaScript source string, which
 * the engine runs before each script. The host-name tests lowercase both sides before comparing.
 * isInNet takes a dotted quad as it is and resolves any other host through the engine's
 * dnsResolve. shExpMatch turns a shell pattern into an anchored regular expression. The date and
 * time functions share __talvoTimeArgs, which drops a trailing 'GMT' and reads the clock in UTC or
 * local time, and __talvoInRange, which treats a backward range as wrapping.
 */
#include "platform/net/pac_functions.h"

namespace platform {

// shExpMatch escapes the regular-expression metacharacters first, leaving * and ? to become .* and
// ., so 'x(1)+[*]' becomes ^x\(1\)\+\[.*\]$. dateRange treats integers from 1 to 31 as days and
// any other integer as a year. It packs each end as year*10000 + month*100 + day, with months
// counted from 0 as getMonth does, and allows wrapping only when no year is given. timeRange
// converts the given fields to seconds, so timeRange(22, 6) wraps past midnight, and at 23 o'clock
// 23*3600 ≥ 22*3600 gives true. A single number compares the hour alone.
const char kPacFunctions[] = R"JS(
function alert(message) {}

function isPlainHostName(host) {
  return String(host).indexOf('.') < 0;
}

function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase();
  domain = String(domain).toLowerCase();
  return host.length >= domain.length &&
      host.substring(host.length - domain.length) === domain;
}

function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase();
  hostdom = String(hostdom).toLowerCase();
  return host === hostdom ||
      (host.indexOf('.') < 0 && hostdom.lastIndexOf(host + '.', 0) === 0);
}

function isResolvable(host) {
  return dnsResolve(host) !== null;
}

function isResolvableEx(host) {
  return dnsResolveEx(host) !== '';
}

function dnsDomainLevels(host) {
  return String(host).split('.').length - 1;
}

function convert_addr(ip) {
  var b = String(ip).split('.');
  return (((b[0] & 0xff) << 24) | ((b[1] & 0xff) << 16) |
          ((b[2] & 0xff) << 8) | (b[3] & 0xff)) >>> 0;
}

function isInNet(host, pattern, mask) {
  var quad = /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/;
  var ip = quad.test(host) ? host : dnsResolve(host);
  if (ip === null || !quad.test(pattern) || !quad.test(mask))
    return false;
  var m = convert_addr(mask);
  return ((convert_addr(ip) & m) >>> 0) === ((convert_addr(pattern) & m) >>> 0);
}

function shExpMatch(text, pattern) {
  var expression = String(pattern)
      .replace(/[.+^${}()|[\]\\\/]/g, '\\$&')
      .replace(/\*/g, '.*')
      .replace(/\?/g, '.');
  return new RegExp('^' + expression + '$').test(String(text));
}

var __talvoDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __talvoMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN',
                     'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

// The arguments without a trailing "GMT", and the time now in the zone
// that asks for.
function __talvoTimeArgs(args) {
  var list = Array.prototype.slice.call(args);
  var gmt = list.length > 0 && list[list.length - 1] === 'GMT';
  if (gmt)
    list.pop();
  var now = new Date();
  return {
    list: list,
    day: gmt ? now.getUTCDate() : now.getDate(),
    weekday: gmt ? now.getUTCDay() : now.getDay(),
    month: gmt ? now.getUTCMonth() : now.getMonth(),
    year: gmt ? now.getUTCFullYear() : now.getFullYear(),
    hours: gmt ? now.getUTCHours() : now.getHours(),
    minutes: gmt ? now.getUTCMinutes() : now.getMinutes(),
    seconds: gmt ? now.getUTCSeconds() : now.getSeconds()
  };
}

// Inclusive at both ends; a range whose start follows its end wraps
// (FRI to MON, DEC to FEB, 22 to 6).
function __talvoInRange(value, low, high, wraps) {
  if (low <= high || !wraps)
    return low <= value && value <= high;
  return value >= low || value <= high;
}

function weekdayRange() {
  var now = __talvoTimeArgs(arguments);
  var low = __talvoDays.indexOf(String(now.list[0]).toUpperCase());
  var high = now.list.length > 1 ?
      __talvoDays.indexOf(String(now.list[1]).toUpperCase()) : low;
  if (low < 0 || high < 0 || now.list.length > 2)
    return false;
  return __talvoInRange(now.weekday, low, high, true);
}

function dateRange() {
  var now = __talvoTimeArgs(arguments);
  var list = now.list;
  function kind(v) {
    if (typeof v === 'string')
      return __talvoMonths.indexOf(v.toUpperCase()) >= 0 ? 'month' : null;
    if (typeof v === 'number' && v === Math.floor(v))
      return v >= 1 && v <= 31 ? 'day' : 'year';
    return null;
  }
  function value(v, k) {
    return k === 'month' ? __talvoMonths.indexOf(v.toUpperCase()) : v;
  }
  if (list.length === 1) {
    var single = kind(list[0]);
    return single !== null && now[single] === value(list[0], single);
  }
  if (list.length === 0 || list.length % 2 !== 0 || list.length > 6)
    return false;
  var half = list.length / 2;
  var weights = {year: 10000, month: 100, day: 1};
  var low = 0, high = 0, current = 0, seen = {};
  for (var i = 0; i < half; ++i) {
    var k = kind(list[i]);
    if (k === null || k !== kind(list[half + i]) || seen[k])
      return false;
    seen[k] = true;
    low += value(list[i], k) * weights[k];
    high += value(list[half + i], k) * weights[k];
    current += now[k] * weights[k];
  }
  return __talvoInRange(current, low, high, !seen.year);
}

function timeRange() {
  var now = __talvoTimeArgs(arguments);
  var list = now.list;
  for (var i = 0; i < list.length; ++i) {
    list[i] = Number(list[i]);
    if (isNaN(list[i]))
      return false;
  }
  if (list.length === 1)
    return now.hours === list[0];
  if (list.length !== 2 && list.length !== 4 && list.length !== 6)
    return false;
  var half = list.length / 2;
  var clock = [now.hours, now.minutes, now.seconds];
  function seconds(parts) {
    var weights = [3600, 60, 1], total = 0;
    for (var j = 0; j < half; ++j)
      total += parts[j] * weights[j];
    return total;
  }
  return __talvoInRange(seconds(clock), seconds(list.slice(0, half)),
                        seconds(list.slice(half)), true);
}
)JS";

}  // namespace platform
