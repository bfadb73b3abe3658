// One run of namesort's WebAssembly module, whose reads wait for whole lines. namesort's reads
// block; a page cannot block, so the module was rewritten by binaryen's Asyncify: a read with no
// line ready unwinds the module's stack, the run waits for the line, and the stack is wound back
// up to the read, which then returns it. It knows nothing of the page: it is given the lines
// (an Input, which the line discipline fills) and told what namesort writes.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortRun = make();
    }
})(typeof self === 'object' ? self : this, () => {
    // WASI's numbers that the module meets.
    const success = 0;
    const badDescriptor = 8;
    const notSeekable = 70;
    const characterDevice = 2;
    const asyncifyUnwinding = 1;
    const asyncifyRewinding = 2;
    // Room for the module's stack while it is unwound; namesort's deepest read needs far less.
    const unwoundStackBytes = 16 * 1024;

    // How a run ends: proc_exit, or a signal from the keyboard, with the status that a shell
    // reports for it.
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }
    const signalStatus = { interrupt: 130, quit: 131 };

    // What is ready for namesort's reads: whole lines as bytes, and `null` for an end of input;
    // and a signal from the keyboard that the run has yet to meet.
    class Input {
        constructor() {
            this.ready = [];
            this.bytes = 0; // of what is ready
            this.signalled = null;
            this.wake = null; // resumes the wait of an unwound read
        }

        // Each run starts from nothing: what was typed ahead of the end of the last one is
        // not this one's.
        reset() {
            this.ready.length = 0;
            this.bytes = 0;
            this.signalled = null;
        }

        unread() {
            return this.bytes;
        }

        deliver(item) {
            this.ready.push(item);
            this.bytes += item?.length ?? 0;
            this.wake?.();
        }

        // What a read takes: `taken` bytes of the first item, all of it where `whole`.
        took(taken, whole) {
            this.bytes -= taken;
            if (whole) {
                this.ready.shift();
            } else {
                this.ready[0] = this.ready[0].subarray(taken);
            }
        }

        // The input not yet read goes with a signal, as a terminal flushes it. Ctrl-Z stops
        // nothing: there is no shell here to give the run back to, as for a program whose
        // process group is orphaned.
        signal(name) {
            this.ready.length = 0;
            this.bytes = 0;
            if (name !== 'suspend') {
                this.signalled = name;
                this.wake?.();
            }
        }

        waited() {
            return new Promise((resolve) => {
                this.wake = resolve;
            }).then(() => {
                this.wake = null;
            });
        }
    }

    // The WASI functions that namesort calls, on the memory of `instance` once it is made.
    function wasiFor(input, write, instance) {
        const view = () => new DataView(instance.exports.memory.buffer);
        const bytesAt = (address, length) =>
            new Uint8Array(instance.exports.memory.buffer, address, length);
        const buffers = (iovs, count) =>
            Array.from({ length: count }, (_, i) => ({
                base: view().getUint32(iovs + i * 8, true),
                length: view().getUint32(iovs + i * 8 + 4, true),
            }));

        // A read takes what is ready, up to the end of one line, as a terminal's read does.
        function take(iovs, count, readPointer) {
            const item = input.ready[0];
            let taken = 0;
            if (item !== null) {
                for (const { base, length } of buffers(iovs, count)) {
                    const part = item.subarray(taken, taken + length);
                    bytesAt(base, part.length).set(part);
                    taken += part.length;
                }
            }
            input.took(taken, item === null || taken === item.length);
            view().setUint32(readPointer, taken, true);
            return success;
        }

        return {
            fd_read(fd, iovs, count, readPointer) {
                const { exports } = instance;
                if (exports.asyncify_get_state() === asyncifyRewinding) {
                    exports.asyncify_stop_rewind();
                }
                if (fd !== 0) {
                    return badDescriptor;
                }
                if (input.ready.length === 0) {
                    const unwound = instance.unwound;
                    view().setInt32(unwound, unwound + 8, true);
                    view().setInt32(unwound + 4, unwound + 8 + unwoundStackBytes, true);
                    exports.asyncify_start_unwind(unwound);
                    return success;
                }
                return take(iovs, count, readPointer);
            },
            fd_write(fd, iovs, count, writtenPointer) {
                if (fd !== 1 && fd !== 2) {
                    return badDescriptor;
                }
                let written = 0;
                for (const { base, length } of buffers(iovs, count)) {
                    write(bytesAt(base, length).slice());
                    written += length;
                }
                view().setUint32(writtenPointer, written, true);
                return success;
            },
            fd_fdstat_get(fd, statPointer) {
                if (fd > 2) {
                    return badDescriptor;
                }
                bytesAt(statPointer, 24).fill(0);
                view().setUint8(statPointer, characterDevice);
                view().setBigUint64(statPointer + 8, 0xffffffffffffffffn, true);
                view().setBigUint64(statPointer + 16, 0xffffffffffffffffn, true);
                return success;
            },
            fd_seek: (fd) => (fd > 2 ? badDescriptor : notSeekable),
            fd_close: () => success,
            environ_sizes_get(countPointer, sizePointer) {
                view().setUint32(countPointer, 0, true);
                view().setUint32(sizePointer, 0, true);
                return success;
            },
            environ_get: () => success,
            proc_exit(code) {
                throw new Exit(code);
            },
        };
    }

    // Runs the compiled module once, with its reads from `input` and what it writes given to
    // `write` as bytes, and resolves to its status (130 or 131 for a signal, as a shell reports
    // them). `stateChanged` hears 'running' and 'reading' (waiting for a line).
    async function run(compiled, { input, write, stateChanged }) {
        stateChanged('running');
        const instance = { exports: null, unwound: 0 };
        const imports = { wasi_snapshot_preview1: wasiFor(input, write, instance) };
        ({ exports: instance.exports } = new WebAssembly.Instance(await compiled, imports));
        const { exports } = instance;
        // A page of its own beyond the module's data, where its allocator never reaches.
        instance.unwound = exports.memory.grow(1) * 65536;

        for (;;) {
            try {
                exports._start();
            } catch (error) {
                if (error instanceof Exit) {
                    return error.status;
                }
                throw error;
            }
            if (exports.asyncify_get_state() !== asyncifyUnwinding) {
                return 0;
            }
            exports.asyncify_stop_unwind();
            if (!input.signalled) {
                stateChanged('reading');
                await input.waited();
            }
            if (input.signalled) {
                return signalStatus[input.signalled];
            }
            stateChanged('running');
            exports.asyncify_start_rewind(instance.unwound);
        }
    }

    return { Input, run, signalStatus };
});
