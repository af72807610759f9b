/** A stand-in for the shell's bridge that answers only the calls a test announced, in order. */

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

export class ExpectedCall {
  called = false;
  private reply: Reply | null = null;
  private settle: ((reply: Reply) => void) | null = null;

  readonly name: string;
  readonly args: Record<string, unknown>;

  constructor(name: string, args: Record<string, unknown>) {
    this.name = name;
    this.args = args;
  }

  resolve(value: unknown): this {
    return this.answer({ ok: true, value });
  }

  reject(error: unknown): this {
    return this.answer({ ok: false, error });
  }

  /** Called by the bridge: settles now when the answer is known, else when the test gives it. */
  start(): Promise<unknown> {
    this.called = true;
    return new Promise((resolve, reject) => {
      this.settle = (reply) => (reply.ok ? resolve(reply.value) : reject(reply.error));
      if (this.reply) this.settle(this.reply);
    });
  }

  private answer(reply: Reply): this {
    if (this.reply) throw new Error(`${this.name} answered twice`);
    this.reply = reply;
    this.settle?.(reply);
    return this;
  }
}

export class FakeBridge {
  readonly calls: Array<{ name: string; args: unknown; options: unknown }> = [];
  readonly unexpected: string[] = [];
  private queue: ExpectedCall[] = [];

  /** Announces the next call; its arguments must match exactly, key order included. */
  expect(name: string, args: Record<string, unknown> = {}): ExpectedCall {
    const call = new ExpectedCall(name, args);
    this.queue.push(call);
    return call;
  }

  invoke = (name: string, args: Record<string, unknown>, options?: unknown): Promise<unknown> => {
    this.calls.push({ name, args, options });
    const next = this.queue[0];
    const seen = `${name} ${JSON.stringify(args)}`;
    if (!next || next.name !== name || JSON.stringify(next.args) !== JSON.stringify(args)) {
      const wanted = next ? `${next.name} ${JSON.stringify(next.args)}` : "no call";
      this.unexpected.push(`unexpected call ${seen}; expected ${wanted}`);
      return Promise.reject(new Error(`unexpected call ${seen}`));
    }
    this.queue.shift();
    return next.start();
  };

  /** Fails the test when a call came that nobody announced, or an announced one never came. */
  verify(): void {
    if (this.unexpected.length > 0) throw new Error(this.unexpected.join("\n"));
    if (this.queue.length > 0)
      throw new Error(`calls never made: ${this.queue.map((c) => `${c.name} ${JSON.stringify(c.args)}`).join(", ")}`);
  }
}
